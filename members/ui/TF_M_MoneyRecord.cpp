/*
 * Lists members' top-ups in a grid, narrowed by the two dates, the kind list, the branch list and
 * the search text. filter() gathers those controls into a TopUpFilter, and Query() turns it into
 * SQL and loads the answer into CDS_Jfjl, which the grid shows. Print and Export work from that
 * dataset and grid. TopUp opens the top-up dialog and reloads the list afterwards. Grid layouts
 * are loaded in the constructor and saved again in done(), whichever way the window closes.
 */
#include "members/ui/TF_M_MoneyRecord.h"

#include "core/ui/Fillers.h"
#include "core/ui/GridServices.h"
#include "members/ui/MemberDialogs.h"
#include "members/ui/TopUpKinds.h"
#include "platform/report/Report.h"
#include "platform/text/TextFormat.h"
#include "platform/widgets/HouseGrid.h"

#include "ui_TF_M_MoneyRecord.h"

#include <QKeyEvent>
#include <QMenu>

TF_M_MoneyRecord::TF_M_MoneyRecord(QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                          | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TF_M_MoneyRecord>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("F_M_MoneyRecord"));
    HouseGrid *grid = ui->DBGridEh1;
    // The first column's footer shows the row-count text and the name column's footer a count. The
    // amount, discount and uses columns get sums.
    grid->addColumn({QStringLiteral("M_id"), QStringLiteral("会员卡号"), FooterKind::Text, TopUpText::RowCount, true, 90});
    grid->addColumn({QStringLiteral("M_Name"), QStringLiteral("会员姓名"), FooterKind::Count, QString(), true, 80});
    grid->addColumn({QStringLiteral("Money_DateTime"), QStringLiteral("交费日期"), FooterKind::None, QString(), true, 130});
    grid->addColumn({QStringLiteral("M_Money"), QStringLiteral("交费金额"), FooterKind::Sum, QString(), true, 80});
    grid->addColumn({QStringLiteral("Preferential_Money"), QStringLiteral("优惠金额"), FooterKind::Sum, QString(), true, 80});
    grid->addColumn({QStringLiteral("M_Degree"), QStringLiteral("可用次数"), FooterKind::Sum, QString(), true, 70});
    grid->addColumn({QStringLiteral("Money_State"), QStringLiteral("交费类别"), FooterKind::None, QString(), true, 80});
    grid->addColumn({QStringLiteral("U_Name"), QStringLiteral("操作员"), FooterKind::None, QString(), true, 80});
    grid->addColumn({QStringLiteral("C_Name"), QStringLiteral("所属分店"), FooterKind::None, QString(), true, 90});
    grid->addColumn({QStringLiteral("Money_Bz"), QStringLiteral("备注"), FooterKind::None, QString(), true, 140});
    // Columns are added first, then the dataset is attached, then the saved layouts are loaded, so
    // each step finds the columns already in place.
    SetDBGrid(this);
    grid->setDataSet(&CDS_Jfjl);
    LoadGridLayouts(this);

    // The default range runs from one month back to today, e.g. 15 February to 15 March. On 31
    // March, Qt's addMonths clamps the start to the last day of February.
    const QDate today = QDate::currentDate();
    ui->DateTimePicker1->setDate(today.addMonths(-1));
    ui->DateTimePicker2->setDate(today);
    // The order must stay as it is: filter() passes the list's index as the kind, so 0 is all
    // kinds, 1 stored value and 2 count card.
    ui->ComboBox1->addItems({TopUpText::AllKinds, TopUpText::StoredValue, TopUpText::CountCard});
    // Inserting the "all branches" entry at 0 and prepending an empty id keeps m_branchIds
    // aligned, index for index, with the branch list.
    Load_Chain(ui->ComboBox2, m_branchIds);
    ui->ComboBox2->insertItem(0, TopUpText::AllBranches);
    m_branchIds.prepend(QString());
    ui->ComboBox2->setCurrentIndex(0);

    m_presets = new QMenu(this);
    const QStringList presets = {QStringLiteral("今天"), QStringLiteral("昨天"), QStringLiteral("前天"), QStringLiteral("本周"),
                                 QStringLiteral("上周"), QStringLiteral("本月"), QStringLiteral("上月"), QStringLiteral("所有")};
    // Each preset's position zt is its index for Set_Select_Date, so 今天 is 0 and 所有 is 7.
    // Reordering the list changes what each entry does.
    for (int zt = 0; zt < presets.size(); ++zt)
        m_presets->addAction(presets[zt], this, [this, zt] {
            Set_Select_Date(ui->DateTimePicker1, ui->DateTimePicker2, ui->Button5, zt);
        });
    connect(ui->SpeedButton1, &QToolButton::clicked, this, [this] {
        // mapToGlobal of (0, height) is the button's bottom-left corner, so the menu opens just
        // under the button.
        m_presets->popup(ui->SpeedButton1->mapToGlobal(QPoint(0, ui->SpeedButton1->height())));
    });

    m_gridMenu = new QMenu(this);
    m_gridMenu->addAction(QStringLiteral("设置显示列"), this, [this] { SeTtitle(ui->DBGridEh1); });
    m_gridMenu->addAction(QStringLiteral("交费"), this, &TF_M_MoneyRecord::TopUp);
    m_gridMenu->addAction(QStringLiteral("打印"), this, &TF_M_MoneyRecord::Print);
    m_gridMenu->addAction(QStringLiteral("导出"), this, &TF_M_MoneyRecord::Export);
    // The request position is mapped from the viewport, because a scroll area reports its
    // context-menu positions there.
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_gridMenu->popup(ui->DBGridEh1->viewport()->mapToGlobal(at)); });

    connect(ui->Button1, &QPushButton::clicked, this, &TF_M_MoneyRecord::Print);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->Button3, &QPushButton::clicked, this, &TF_M_MoneyRecord::Export);
    connect(ui->Button4, &QPushButton::clicked, this, &TF_M_MoneyRecord::TopUp);
    connect(ui->Button5, &QPushButton::clicked, this, &TF_M_MoneyRecord::Query);
    // A new kind or branch re-runs the query at once, but only after the constructor has cleared
    // m_filling.
    for (QComboBox *list : {ui->ComboBox1, ui->ComboBox2}) {
        connect(list, &QComboBox::currentIndexChanged, this, [this] {
            if (!m_filling)
                Query();
        });
        // Both lists and Edit1 go through eventFilter, so Enter is handled there rather than by
        // the dialog's default button.
        list->installEventFilter(this);
    }
    ui->Edit1->installEventFilter(this);
    // From here on, list changes trigger Query(). Nothing above this line runs a query, so the
    // window opens with an empty grid.
    m_filling = false;
}

TF_M_MoneyRecord::~TF_M_MoneyRecord() = default;

QLineEdit *TF_M_MoneyRecord::Edit1() const { return ui->Edit1; }
QDateEdit *TF_M_MoneyRecord::DateTimePicker1() const { return ui->DateTimePicker1; }
QDateEdit *TF_M_MoneyRecord::DateTimePicker2() const { return ui->DateTimePicker2; }
QToolButton *TF_M_MoneyRecord::SpeedButton1() const { return ui->SpeedButton1; }
QMenu *TF_M_MoneyRecord::PresetMenu() const { return m_presets; }
QComboBox *TF_M_MoneyRecord::ComboBox1() const { return ui->ComboBox1; }
QComboBox *TF_M_MoneyRecord::ComboBox2() const { return ui->ComboBox2; }
QPushButton *TF_M_MoneyRecord::Button1() const { return ui->Button1; }
QPushButton *TF_M_MoneyRecord::Button2() const { return ui->Button2; }
QPushButton *TF_M_MoneyRecord::Button3() const { return ui->Button3; }
QPushButton *TF_M_MoneyRecord::Button4() const { return ui->Button4; }
QPushButton *TF_M_MoneyRecord::Button5() const { return ui->Button5; }
HouseGrid *TF_M_MoneyRecord::DBGridEh1() const { return ui->DBGridEh1; }
QMenu *TF_M_MoneyRecord::GridMenu() const { return m_gridMenu; }

TopUpFilter TF_M_MoneyRecord::filter() const
{
    TopUpFilter f;
    f.text = ui->Edit1->text();
    f.from = ui->DateTimePicker1->date();
    f.to = ui->DateTimePicker2->date();
    // currentIndex() is -1 when nothing is selected; clamping to 0 turns that into "all kinds".
    f.kind = std::max(0, ui->ComboBox1->currentIndex());
    // Index 0 is the inserted "all branches" entry, so the branch stays empty unless a real branch
    // is chosen. In that case the branch's shown name is passed, not its id from m_branchIds.
    if (ui->ComboBox2->currentIndex() > 0)
        f.branch = ui->ComboBox2->currentText();
    return f;
}

void TF_M_MoneyRecord::Query()
{
    // ShowTopUpKinds is applied to the grid only after a load that succeeded.
    HourGlass wait;
    // A failed query has shown its message and keeps the former rows.
    if (Select_SQL(TopUpRecordsSQL(filter()), CDS_Jfjl))
        ShowTopUpKinds(ui->DBGridEh1);
}

void TF_M_MoneyRecord::Print()
{
    // With no loaded rows, the method returns and no preview opens.
    if (!CDS_Jfjl.Active() || CDS_Jfjl.IsEmpty())
        return;
    // The dates and the kind sent to the report are read from the controls as they are now, not
    // from the query that loaded the rows.
    Report report(TopUpRecordsTemplate());
    report.setDataSet(RecordsDataSet, &CDS_Jfjl);
    report.setVariable(QStringLiteral("RQ1"), TextFormat::dateText(ui->DateTimePicker1->date()));
    report.setVariable(QStringLiteral("RQ2"), TextFormat::dateText(ui->DateTimePicker2->date()));
    report.setVariable(QStringLiteral("LX"), ui->ComboBox1->currentText());
    report.showPreview(this);
}

void TF_M_MoneyRecord::Export() { SaveExcel(ui->DBGridEh1); }

// OpenTopUp gets an empty member, so the dialog starts with no member chosen. A false result, such
// as a cancel, leaves the list untouched.
void TF_M_MoneyRecord::TopUp()
{
    if (!OpenTopUp(this, QString()))
        return;
    // The reload uses the current filter. Last() then moves to the final row, and only when there
    // are rows at all.
    Query();
    if (CDS_Jfjl.Active() && !CDS_Jfjl.IsEmpty())
        CDS_Jfjl.Last();
}

void TF_M_MoneyRecord::done(int r)
{
    // Accept, reject and Esc all pass through done(), so the layout is saved on every close.
    SaveGridLayouts(this);
    QDialog::done(r);
}

bool TF_M_MoneyRecord::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Returning true swallows Enter, so it never reaches the dialog's default button. Enter in
        // Edit1 queries; Enter in a list moves focus back to Edit1.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == ui->Edit1)
                Query();
            else
                ui->Edit1->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void OpenMoneyRecords(QWidget *parent)
{
    // Runs modally on the stack; the window, its dataset and its menus are destroyed when exec()
    // returns.
    TF_M_MoneyRecord w(parent);
    w.exec();
}
