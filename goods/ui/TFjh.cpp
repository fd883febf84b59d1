/*
 * Runs the purchase and supplier-return windows, which differ only in their StockWindow kind: the
 * texts, the stock column and the way the lines are saved all follow from it. CDS_Spxx holds the
 * candidate goods, queried again from the search text and the category. add copies the current
 * candidate into a StockLine, lets m_editor (EnterStockLine unless replaced) set the price and
 * quantity, and appends the line to CDS_Lines. modify and remove act on the current line. save
 * passes all of CDS_Lines to SaveStockLines with the MinusStock setting and closes only when that
 * succeeds.
 */
#include "goods/ui/TFjh.h"

#include "core/logic/session/Gateway.h"
#include "core/logic/session/State.h"
#include "core/ui/Fillers.h"
#include "core/ui/GridServices.h"
#include "goods/logic/GoodsFile.h"
#include "goods/ui/GoodsDialogs.h"
#include "goods/ui/TFjhsl.h"
#include "platform/msg/Msg.h"
#include "platform/widgets/HouseGrid.h"

#include "ui_TFjh.h"

#include <QKeyEvent>

TFjh::TFjh(StockWindow w, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFjh>()), m_kind(w), m_editor(EnterStockLine)
{
    ui->setupUi(this);
    const StockWindowTexts t = TextsOf(w);
    setObjectName(t.objectName);
    setWindowTitle(t.caption);
    ui->Button1->setText(t.addButton);
    ui->Edit1->setPlaceholderText(t.searchHint);
    // The 新商品 button is shown only when the kind's texts ask for it.
    ui->Button2->setVisible(t.newGoods);

    HouseGrid *g = ui->DBGridEh1;
    g->addColumn({QStringLiteral("G_id"), QStringLiteral("商品编号"), FooterKind::Text, StockText::RowCount, true, 90});
    g->addColumn({QStringLiteral("G_Name"), QStringLiteral("商品名称"), FooterKind::Count, QString(), true, 160});
    g->addColumn({QStringLiteral("G_Unit"), QStringLiteral("单位"), FooterKind::None, QString(), true, 50});
    g->addColumn({QStringLiteral("P_Price"), QStringLiteral("进价")});
    // The stock column exists only for kinds that want it; add still reads S_Amount from the
    // candidate set either way.
    if (t.stockColumn)
        g->addColumn({QStringLiteral("S_Amount"), QStringLiteral("库存数量"), FooterKind::Sum});
    g->addColumn({QStringLiteral("G_Bz"), QStringLiteral("备注"), FooterKind::None, QString(), true, 150});
    g->setDataSet(&CDS_Spxx);

    HouseGrid *l = ui->DBGridEh2;
    l->addColumn({QStringLiteral("G_id"), QStringLiteral("商品编号"), FooterKind::Text, StockText::RowCount, true, 90});
    l->addColumn({QStringLiteral("G_name"), QStringLiteral("商品名称"), FooterKind::Count, QString(), true, 160});
    l->addColumn({QStringLiteral("Price"), QStringLiteral("进价")});
    l->addColumn(plainColumn({QStringLiteral("Amount"), QStringLiteral("数量"), FooterKind::Sum}));
    l->addColumn({QStringLiteral("zje"), QStringLiteral("总金额"), FooterKind::Sum});
    CreateStockLines(CDS_Lines);
    l->setDataSet(&CDS_Lines);
    SetDBGrid(this);

    // The all-categories entry is added before Load_Splx fills the list, and index 0 is chosen
    // before the first query.
    ui->ComboBox1->addItem(GoodsText::AllSorts);
    Load_Splx(ui->ComboBox1);
    ui->ComboBox1->setCurrentIndex(0);
    // The first query runs before any signal is connected, so filling the list and setting its
    // index start no extra queries.
    query();

    connect(ui->Edit1, &QLineEdit::textChanged, this, &TFjh::query);
    // Changing the category queries again and sends the focus back to the search box.
    connect(ui->ComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        query();
        ui->Edit1->setFocus();
    });
    connect(ui->Button1, &QPushButton::clicked, this, &TFjh::add);
    connect(ui->Button2, &QPushButton::clicked, this, &TFjh::newGoods);
    connect(ui->Button3, &QPushButton::clicked, this, &TFjh::modify);
    connect(ui->Button4, &QPushButton::clicked, this, &TFjh::remove);
    connect(ui->Button5, &QPushButton::clicked, this, &TFjh::save);
    connect(ui->Button6, &QPushButton::clicked, this, &QDialog::reject);
    connect(g, &QAbstractItemView::doubleClicked, this, &TFjh::add);
    connect(l, &QAbstractItemView::doubleClicked, this, &TFjh::modify);
    // The filter turns keys on these three widgets into ways of moving and picking candidates; see
    // eventFilter.
    for (QWidget *w : {static_cast<QWidget *>(ui->Edit1), static_cast<QWidget *>(ui->ComboBox1),
                       static_cast<QWidget *>(g)})
        w->installEventFilter(this);
    ui->Edit1->setFocus();
}

TFjh::~TFjh() = default;

QComboBox *TFjh::categoryList() const { return ui->ComboBox1; }
QLineEdit *TFjh::searchBox() const { return ui->Edit1; }
HouseGrid *TFjh::candidateGrid() const { return ui->DBGridEh1; }
HouseGrid *TFjh::lineGrid() const { return ui->DBGridEh2; }
QPushButton *TFjh::addButton() const { return ui->Button1; }
QPushButton *TFjh::newGoodsButton() const { return ui->Button2; }

void TFjh::query()
{
    HourGlass wait;
    // A failed query has shown the gateway's message and keeps the list as it was.
    Select_SQL(CandidateQuery(ui->Edit1->text(), ui->ComboBox1->currentText()), CDS_Spxx);
}

void TFjh::add()
{
    // Does nothing when the candidate set has no current record.
    if (!CDS_Spxx.Active() || CDS_Spxx.IsEmpty())
        return;
    StockLine line;
    line.G_id = CDS_Spxx.FieldByName(QStringLiteral("G_id")).AsString();
    line.G_name = CDS_Spxx.FieldByName(QStringLiteral("G_Name")).AsString();
    line.G_Unit = CDS_Spxx.FieldByName(QStringLiteral("G_Unit")).AsString();
    line.Price = CDS_Spxx.FieldByName(QStringLiteral("P_Price")).AsCurrency();
    // A new line starts at quantity 1 with the candidate's purchase price, and the editor can
    // change both.
    line.Amount = Currency::fromInt(1);
    line.S_Amount = CDS_Spxx.FieldByName(QStringLiteral("S_Amount")).AsCurrency();
    // If the editor is cancelled, nothing is added.
    if (!m_editor(this, m_kind, line))
        return;
    // Each line carries the operator and chain name read from the session state.
    AppendStockLine(CDS_Lines, line, ReadState(Czy), ReadState(Chain_Name));
}

void TFjh::newGoods()
{
    // The candidates are read again at the next change of the search text or category.
    AddGoods(this);
}

void TFjh::modify()
{
    if (!hasLine())
        return;
    StockLine line = StockLineAt(CDS_Lines);
    // Only the price and quantity are written back to the current line, whatever else the editor
    // returned.
    if (!m_editor(this, m_kind, line))
        return;
    ChangeStockLine(CDS_Lines, line.Price, line.Amount);
}

void TFjh::remove()
{
    // The line is deleted only after the user confirms.
    if (!hasLine() || !Msg::Confirm(StockText::DeleteLine))
        return;
    CDS_Lines.Delete();
}

void TFjh::save()
{
    // An empty list is not sent, and the focus goes back to searching.
    if (!hasLine()) {
        Msg::Info(StockText::NoLines);
        ui->Edit1->setFocus();
        return;
    }
    // A refusal has been shown; the lines stay to be changed and saved again.
    if (!SaveStockLines(m_kind, CDS_Lines, ReadState(MinusStock)))
        return;
    Msg::Info(StockText::Saved);
    accept();
}

bool TFjh::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (watched == ui->Edit1) {
        // Up and Down in the search box move the candidate cursor while the focus stays in the
        // box. The keys are consumed even when the set is empty, so the line edit never sees them.
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            if (CDS_Spxx.Active() && !CDS_Spxx.IsEmpty())
                key == Qt::Key_Up ? CDS_Spxx.Prior() : CDS_Spxx.Next();
            return true;
        }
        // Enter adds the candidate at once when there is exactly one, moves to the grid when there
        // are several, and does nothing when there are none. For example, a search matching 3
        // goods sends the focus to DBGridEh1, where a second Enter adds the current one.
        if (enter) {
            const int n = CDS_Spxx.Active() ? CDS_Spxx.RecordCount() : 0;
            if (n == 1)
                add();
            else if (n > 1)
                ui->DBGridEh1->setFocus();
            return true;
        }
    } else if (enter && watched == ui->ComboBox1) {
        // Enter in the category list returns to the search box.
        ui->Edit1->setFocus();
        return true;
    } else if (enter && watched == ui->DBGridEh1) {
        add();
        return true;
    }
    // Other keys, and Enter on widgets not handled above, get the default handling.
    return QDialog::eventFilter(watched, event);
}

void OpenPurchase(QWidget *parent)
{
    std::unique_ptr<TFjh> w;
    {
        // The constructor already runs the first candidate query, and this hourglass ends before
        // exec shows the window.
        HourGlass wait;
        w = std::make_unique<TFjh>(parent);
    }
    w->exec();
}

void OpenSupplierReturn(QWidget *parent)
{
    // Same as OpenPurchase, but for the supplier-return kind.
    std::unique_ptr<TFth> w;
    {
        HourGlass wait;
        w = std::make_unique<TFth>(parent);
    }
    w->exec();
}
