/*
 * Runs the points exchange on two client datasets: CDS_Spxx holds the goods returned by the search
 * query, and CDS_tDhsp is the basket built locally by MakeBasket. Every text change in Edit1
 * reruns the query. Adding reads the current goods record, asks TF_E_Goods for quantity and
 * remark, and appends a basket line. Saving checks the basket's points against m_member.hyjf,
 * sends the basket with SaveExchangeBasket, lowers hyjf, runs AfterExchange and accepts. done()
 * saves both grid layouts whichever way the dialog closes.
 */
#include "cashier/ui/TF_ExchangeGoods.h"

#include "cashier/logic/Exchange.h"
#include "cashier/ui/TF_E_Goods.h"
#include "core/logic/session/Gateway.h"
#include "core/ui/GridServices.h"
#include "platform/msg/Msg.h"
#include "platform/widgets/HouseGrid.h"

#include "ui_TF_ExchangeGoods.h"

#include <QKeyEvent>

TF_ExchangeGoods::TF_ExchangeGoods(const ExchangeMember &member, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TF_ExchangeGoods>()), m_member(member)
{
    ui->setupUi(this);
    setFixedSize(size());
    ui->Label2->setText(member.cardNo);
    ui->Label4->setText(member.name);
    ui->Label6->setText(member.pointsText);
    ui->Label9->setText(member.consumeText);

    HouseGrid *goods = ui->dxDBGrid1;
    goods->addColumn({QStringLiteral("G_id"), QStringLiteral("商品编号"), FooterKind::Text, QStringLiteral("记录数："), true, 90});
    goods->addColumn({QStringLiteral("G_Name"), QStringLiteral("商品名称"), FooterKind::Count, {}, true, 160});
    goods->addColumn({QStringLiteral("E_Integral"), QStringLiteral("兑换积分")});
    goods->addColumn({QStringLiteral("S_Amount"), QStringLiteral("库存数量")});
    goods->addColumn({QStringLiteral("G_Bz"), QStringLiteral("备注"), FooterKind::None, {}, true, 160});
    goods->setDataSet(&CDS_Spxx);
    HouseGrid *basket = ui->dxDBGrid2;
    basket->addColumn({QStringLiteral("G_Name"), QStringLiteral("商品名称"), FooterKind::None, {}, true, 160});
    basket->addColumn({QStringLiteral("Exchange_Amount"), QStringLiteral("数量"), FooterKind::Sum});
    basket->addColumn({QStringLiteral("Exchange_Integral"), QStringLiteral("所需积分"), FooterKind::Sum});
    basket->addColumn({QStringLiteral("Exchange_Bz"), QStringLiteral("备注"), FooterKind::None, {}, true, 200});
    // The basket dataset is built before the grid is bound to it.
    MakeBasket(CDS_tDhsp);
    basket->setDataSet(&CDS_tDhsp);
    SetDBGrid(this);
    // Fills the goods grid with the result for the empty search text before the saved layouts are
    // restored.
    search();
    LoadGridLayouts(this);

    // Each keystroke in the search box reruns the query.
    connect(ui->Edit1, &QLineEdit::textChanged, this, &TF_ExchangeGoods::search);
    ui->Edit1->installEventFilter(this);
    goods->installEventFilter(this);
    // A double click acts on the dataset's current record rather than on the clicked index.
    connect(goods, &QAbstractItemView::doubleClicked, this, &TF_ExchangeGoods::Button1Click);
    connect(ui->Button1, &QPushButton::clicked, this, &TF_ExchangeGoods::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TF_ExchangeGoods::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TF_ExchangeGoods::Button3Click);
    connect(ui->Button4, &QPushButton::clicked, this, &QDialog::reject);
    ui->Edit1->setFocus();
}

TF_ExchangeGoods::~TF_ExchangeGoods() = default;

QLabel *TF_ExchangeGoods::Label(int n) const { return findChild<QLabel *>(QStringLiteral("Label%1").arg(n)); }
QLineEdit *TF_ExchangeGoods::Edit1() const { return ui->Edit1; }
HouseGrid *TF_ExchangeGoods::goodsGrid() const { return ui->dxDBGrid1; }
HouseGrid *TF_ExchangeGoods::basketGrid() const { return ui->dxDBGrid2; }
QPushButton *TF_ExchangeGoods::Button(int n) const { return findChild<QPushButton *>(QStringLiteral("Button%1").arg(n)); }

void TF_ExchangeGoods::search()
{
    HourGlass hourglass;
    // When Select_SQL fails, CDS_Spxx is left as Select_SQL leaves it and nothing more is reported
    // here.
    Select_SQL(ExchangeGoodsSQL(ui->Edit1->text()), CDS_Spxx);   // a failure has been shown
}

void TF_ExchangeGoods::Button1Click()
{
    // Without an active, non-empty goods set that has a current record, adding does nothing.
    if (!CDS_Spxx.Active() || CDS_Spxx.IsEmpty() || CDS_Spxx.RecNo() < 1)
        return;
    const QString id = CDS_Spxx.FieldByName(QStringLiteral("G_id")).AsString();
    const QString name = CDS_Spxx.FieldByName(QStringLiteral("G_Name")).AsString();
    const int perUnit = int(CDS_Spxx.FieldByName(QStringLiteral("E_Integral")).AsInteger());
    // The cost price is not shown in the quantity dialog, but it is carried onto the basket line.
    const double cost = CDS_Spxx.FieldByName(QStringLiteral("Cost_Price")).AsFloat();
    const QString unit = CDS_Spxx.FieldByName(QStringLiteral("G_Unit")).AsString();
    TF_E_Goods quantity(id, name, perUnit, unit, this);
    if (quantity.exec() == QDialog::Accepted)
        AddBasketLine(CDS_tDhsp, {id, name, quantity.remark(), quantity.quantity(), quantity.points(), cost});
    // The focus returns to the search box whether the quantity was accepted or cancelled.
    ui->Edit1->setFocus();
}

void TF_ExchangeGoods::Button2Click()
{
    if (!CDS_tDhsp.Active() || CDS_tDhsp.IsEmpty() || CDS_tDhsp.RecNo() < 1)
        return;
    if (Msg::Confirm(ExchangeText::DeleteLineQuestion))
        CDS_tDhsp.Delete();
}

void TF_ExchangeGoods::Button3Click()
{
    if (CDS_tDhsp.IsEmpty())
        return;
    // The basket's points total is computed once and reused both for the check and for the
    // fallback below.
    const int needed = BasketPoints(CDS_tDhsp);
    const QString refused = PointsCheck(needed, m_member.hyjf);
    if (!refused.isEmpty()) {
        Msg::Info(refused);
        ui->Edit1->setFocus();
        return;
    }
    AnsweredFigures answered;
    // A failed save shows the failure and keeps the dialog open with its basket intact.
    if (const CallOutcome saved = SaveExchangeBasket(m_member.cardNo, CDS_tDhsp, &answered); !saved) {
        ShowFailure(saved.failure);
        return;   // the basket stays for another try
    }
    // Uses the points from the server's answer when it reports them; otherwise subtracts locally,
    // so 500 frame points with a 120-point basket become 380.
    m_member.hyjf = answered.member.known ? answered.member.points : m_member.hyjf - needed;
    {
        HourGlass hourglass;
        // The hourglass is scoped to AfterExchange, so it is gone before the dialog accepts.
        AfterExchange(m_member.cardNo, CDS_tDhsp, needed, answered);
    }
    accept();
}

bool TF_ExchangeGoods::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter in the search box or the goods grid adds the current goods record.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (watched == ui->Edit1 || watched == ui->dxDBGrid1)) {
            Button1Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TF_ExchangeGoods::done(int r)
{
    // done runs for accept, reject and Esc alike, so layouts are saved on every close.
    SaveGridLayouts(this);
    QDialog::done(r);
}
