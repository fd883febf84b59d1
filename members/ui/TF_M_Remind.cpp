/*
 * Reminder window with a due list and a member list with reminders. ComboBox1's index picks both
 * the reminder kind and the PageControl2 page holding that kind's bounds; dueSQL turns that page
 * into a statement, and Query loads it into CDS_Txcx. The member side fills CDS_Hyxx by search or
 * advanced query. A listener on it reloads the current member's reminders into CDS_Tx, which
 * AddRemind, EditRemind and DeleteRemind act on when the operator holds the edit right. Grid
 * layouts are loaded on opening and saved in done().
 */
#include "members/ui/TF_M_Remind.h"

#include "core/logic/login/Popedom.h"
#include "core/logic/session/Gateway.h"
#include "core/logic/session/State.h"
#include "core/ui/GridServices.h"
#include "members/logic/MemberList.h"
#include "members/logic/Reminders.h"
#include "members/ui/MemberQueryDialog.h"
#include "members/ui/RemindDialogs.h"
#include "platform/msg/Msg.h"
#include "platform/report/Report.h"
#include "platform/widgets/HouseGrid.h"

#include "ui_TF_M_Remind.h"

#include <QKeyEvent>
#include <QMenu>
#include <QStyledItemDelegate>

namespace {

// Remind_Type holds an integer; this shows RemindKindText of it instead of the raw number,
// whatever the locale.
class RemindKindDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant &value, const QLocale &) const override { return RemindKindText(value.toInt()); }
};

// Only Text footers get RemindText::RowCount as footer text; every other footer kind gets an empty
// one. Width defaults to 80.
GridColumn col(const char *field, const char *title, FooterKind footer = FooterKind::None, int width = 80)
{
    return {QString::fromLatin1(field), QString::fromUtf8(title), footer,
            footer == FooterKind::Text ? RemindText::RowCount : QString(), true, width};
}

} // namespace

TF_M_Remind::TF_M_Remind(QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                          | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TF_M_Remind>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("F_M_Remind"));
    setWindowTitle(RemindText::Caption);

    HouseGrid *due = ui->DBGridEh1;
    due->addColumn(col("M_id", "会员卡号", FooterKind::Text, 90));
    due->addColumn(col("M_Name", "会员姓名", FooterKind::Count));
    due->addColumn(col("lx", "提醒类型", FooterKind::None, 90));
    due->addColumn(col("Remind_bz", "提醒时间", FooterKind::None, 120));
    due->addColumn(col("Remind_Content", "提醒内容", FooterKind::None, 400));
    // The member grid's columns, built with the same helper; the list order is the column order.
    for (const GridColumn &c : {col("M_id", "会员卡号", FooterKind::Text, 90), col("M_Name", "会员姓名", FooterKind::Count),
                                col("M_Sex", "性别"), col("Add_Data", "加入日期"), col("M_Birthday", "出生日期"),
                                col("C_R_Name", "折扣卡类型"), col("C_B_Name", "储值卡类型"), col("C_D_Name", "计次卡类型"),
                                col("M_Consume", "累计消费", FooterKind::Sum), col("M_Integral", "会员积分", FooterKind::Sum),
                                col("M_Money", "卡内余额", FooterKind::Sum), col("M_Degree", "剩余次数", FooterKind::Sum),
                                col("M_Tel", "联系电话"), col("M_Address", "联系地址"), col("M_Credentials", "证件号码"),
                                col("ygmc", "经办员工"), col("M_Bz", "备注信息", FooterKind::None, 140)})
        ui->DBGridEh2->addColumn(c);
    ui->DBGridEh3->addColumn(col("Remind_Type", "提醒类别", FooterKind::Text, 90));
    ui->DBGridEh3->addColumn(col("Remind_bz", "提醒时间", FooterKind::None, 120));
    ui->DBGridEh3->addColumn(col("Remind_Content", "提醒内容", FooterKind::None, 400));
    // All three grids get their columns before SetDBGrid, the datasets and the saved layouts, in
    // that order.
    SetDBGrid(this);
    due->setDataSet(&CDS_Txcx);
    ui->DBGridEh2->setDataSet(&CDS_Hyxx);
    ui->DBGridEh3->setDataSet(&CDS_Tx);
    LoadGridLayouts(this);

    const QDate today = QDate::currentDate();
    for (QDateEdit *d : {ui->DateTimePicker1, ui->DateTimePicker2, ui->DateTimePicker3, ui->DateTimePicker4})
        d->setDate(today);
    // Day lists are built by DayListTexts(31) and month lists by DayListTexts(12).
    for (QComboBox *days : {ui->ComboBox2, ui->ComboBox3, ui->ComboBox5, ui->ComboBox7})
        days->addItems(DayListTexts(31));
    for (QComboBox *months : {ui->ComboBox4, ui->ComboBox6})
        months->addItems(DayListTexts(12));
    // The six day and month lists are watched so that their text is passed through PadDayText when
    // they lose focus.
    for (QComboBox *list : {ui->ComboBox2, ui->ComboBox3, ui->ComboBox4, ui->ComboBox5, ui->ComboBox6, ui->ComboBox7})
        list->installEventFilter(this);
    ui->PageControl1->setCurrentIndex(0);
    // The kind list and the page stack start on the same index, since a kind's index is also its
    // page's. fitKindPage runs once here because kindChosen is not connected yet.
    ui->ComboBox1->setCurrentIndex(All);
    ui->PageControl2->setCurrentIndex(All);
    fitKindPage();
    // Connected after the initial selection, so opening does not run kindChosen's resets.
    connect(ui->ComboBox1, &QComboBox::currentIndexChanged, this, &TF_M_Remind::kindChosen);

    T_SQL_Str = HyglBaseSQL();
    m_memberMenu = new QMenu(this);
    m_memberMenu->addAction(QStringLiteral("设置显示列"), this, [this] { SeTtitle(ui->DBGridEh2); });
    m_memberMenu->addAction(QStringLiteral("查询"), this, &TF_M_Remind::AdvancedQuery);
    m_memberMenu->addAction(QStringLiteral("退出"), this, &QDialog::reject);
    ui->DBGridEh2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->DBGridEh2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_memberMenu->popup(ui->DBGridEh2->viewport()->mapToGlobal(at)); });

    connect(ui->Button1, &QPushButton::clicked, this, &TF_M_Remind::Query);
    connect(ui->Button2, &QPushButton::clicked, this, &TF_M_Remind::Print);
    connect(ui->Button3, &QPushButton::clicked, this, &TF_M_Remind::Export);
    connect(ui->Button4, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->Button5, &QPushButton::clicked, this, &TF_M_Remind::Search);
    connect(ui->Edit1, &QLineEdit::returnPressed, this, &TF_M_Remind::Search);
    connect(ui->Button6, &QPushButton::clicked, this, &TF_M_Remind::AddRemind);
    connect(ui->Button7, &QPushButton::clicked, this, &TF_M_Remind::EditRemind);
    connect(ui->Button8, &QPushButton::clicked, this, &TF_M_Remind::DeleteRemind);
    connect(ui->Button9, &QPushButton::clicked, this, &TF_M_Remind::AdvancedQuery);
    connect(ui->Button10, &QPushButton::clicked, this, &QDialog::reject);

    // Any change other than RowsChanged reloads the reminders. Reset forces the reload even for
    // the same member; other changes reload only when the current M_id differs from the one
    // loaded.
    CDS_Hyxx.AddListener([this](TClientDataSet::Change c) {
        if (c != TClientDataSet::Change::RowsChanged)
            loadReminds(c == TClientDataSet::Change::Reset);
    });
}

TF_M_Remind::~TF_M_Remind() = default;

QTabWidget *TF_M_Remind::PageControl1() const { return ui->PageControl1; }
QComboBox *TF_M_Remind::ComboBox1() const { return ui->ComboBox1; }
QStackedWidget *TF_M_Remind::PageControl2() const { return ui->PageControl2; }
QSpinBox *TF_M_Remind::SpinEdit1() const { return ui->SpinEdit1; }
QLineEdit *TF_M_Remind::Edit1() const { return ui->Edit1; }
HouseGrid *TF_M_Remind::DueGrid() const { return ui->DBGridEh1; }
HouseGrid *TF_M_Remind::MemberGrid() const { return ui->DBGridEh2; }
HouseGrid *TF_M_Remind::RemindGrid() const { return ui->DBGridEh3; }

// Numbers outside 1–4 give nullptr. The same holds for TimePicker (5 or 6), DayList (2–7) and
// Button (1–10), e.g. DayList(1) is nullptr.
QDateEdit *TF_M_Remind::DateTimePicker(int n) const
{
    QDateEdit *const all[] = {ui->DateTimePicker1, ui->DateTimePicker2, ui->DateTimePicker3, ui->DateTimePicker4};
    return n >= 1 && n <= 4 ? all[n - 1] : nullptr;
}

QTimeEdit *TF_M_Remind::TimePicker(int n) const
{
    return n == 5 ? ui->DateTimePicker5 : n == 6 ? ui->DateTimePicker6 : nullptr;
}

QComboBox *TF_M_Remind::DayList(int n) const
{
    QComboBox *const all[] = {ui->ComboBox2, ui->ComboBox3, ui->ComboBox4, ui->ComboBox5, ui->ComboBox6, ui->ComboBox7};
    return n >= 2 && n <= 7 ? all[n - 2] : nullptr;
}

QPushButton *TF_M_Remind::Button(int n) const
{
    QPushButton *const all[] = {ui->Button1, ui->Button2, ui->Button3, ui->Button4, ui->Button5,
                                ui->Button6, ui->Button7, ui->Button8, ui->Button9, ui->Button10};
    return n >= 1 && n <= 10 ? all[n - 1] : nullptr;
}

// --- the due list ---

// The bar makes room for the page in front only: the widest page (the yearly one) would
// otherwise squeeze the kind list and the dates of every other page.
void TF_M_Remind::fitKindPage()
{
    // Must run after every page change: only the current page keeps a Preferred width, and
    // updateGeometry makes the bar recompute its size.
    for (int i = 0; i < ui->PageControl2->count(); ++i)
        ui->PageControl2->widget(i)->setSizePolicy(i == ui->PageControl2->currentIndex() ? QSizePolicy::Preferred
                                                                                          : QSizePolicy::Ignored,
                                                   QSizePolicy::Preferred);
    ui->PageControl2->updateGeometry();
}

// Shows the kind's page and resets its inputs from today. Birthdays takes the stored setting, Once
// sets both dates to today and Daily spans 00:00–23:59. Monthly selects today's two-digit day on
// both lists, e.g. "07" on the 7th; Yearly also selects the two-digit month, e.g. "03" in March.
void TF_M_Remind::kindChosen(int kind)
{
    ui->PageControl2->setCurrentIndex(kind);
    fitKindPage();
    const QDate today = QDate::currentDate();
    const QString dd = today.toString(QStringLiteral("dd")), mm = today.toString(QStringLiteral("MM"));
    switch (kind) {
    case Birthdays: ui->SpinEdit1->setValue(ReadState(Birthday)); break;
    case Once:
        ui->DateTimePicker3->setDate(today);
        ui->DateTimePicker4->setDate(today);
        break;
    case Daily:
        ui->DateTimePicker5->setTime(QTime(0, 0));
        ui->DateTimePicker6->setTime(QTime(23, 59));
        break;
    case Monthly:
        ui->ComboBox2->setCurrentText(dd);
        ui->ComboBox3->setCurrentText(dd);
        break;
    case Yearly:
        ui->ComboBox4->setCurrentText(mm);
        ui->ComboBox6->setCurrentText(mm);
        ui->ComboBox5->setCurrentText(dd);
        ui->ComboBox7->setCurrentText(dd);
        break;
    default: break;
    }
}

// Monthly passes the day texts as they stand. Yearly passes each month and day through PadDayText
// and joins them with '-'. Any other index, including All, asks for today's due reminders with the
// stored birthday setting.
QString TF_M_Remind::dueSQL() const
{
    const QDate today = QDate::currentDate();
    auto md = [](QComboBox *month, QComboBox *day) {
        return PadDayText(month->currentText()) + QLatin1Char('-') + PadDayText(day->currentText());
    };
    switch (ui->ComboBox1->currentIndex()) {
    case Birthdays: return BirthdaysDueSQL(today, ui->SpinEdit1->value());
    case Once: return OnceDueSQL(ui->DateTimePicker3->date(), ui->DateTimePicker4->date());
    case Daily: return DailyDueSQL(ui->DateTimePicker5->time(), ui->DateTimePicker6->time());
    case Monthly: return MonthlyDueSQL(ui->ComboBox2->currentText(), ui->ComboBox3->currentText());
    case Yearly: return YearlyDueSQL(md(ui->ComboBox4, ui->ComboBox5), md(ui->ComboBox6, ui->ComboBox7));
    default: return DueTodaySQL(today, ReadState(Birthday));
    }
}

void TF_M_Remind::Query()
{
    // The result of the load is not checked; nothing further depends on it here.
    HourGlass wait;
    // A failed query has shown its message and keeps the former rows.
    Select_SQL(dueSQL(), CDS_Txcx);
}

void TF_M_Remind::Print()
{
    // With no loaded rows, no preview opens.
    if (!CDS_Txcx.Active() || CDS_Txcx.IsEmpty())
        return;
    Report report(RemindDueTemplate());
    // The kind name reaches the report wrapped in single quotes.
    report.setVariable(QStringLiteral("LX"), QLatin1Char('\'') + ui->ComboBox1->currentText() + QLatin1Char('\''));
    report.setDataSet(RemindDueDataSet, &CDS_Txcx);
    report.showPreview(this);
}

void TF_M_Remind::Export() { SaveExcel(ui->DBGridEh1); }

// --- members and their reminders ---

void TF_M_Remind::Search()
{
    {
        // The search text is applied to T_SQL_Str. Loading CDS_Hyxx fires the listener, which
        // brings in the new current member's reminders.
        HourGlass wait;
        Select_SQL(HyglSearchSQL(T_SQL_Str, ui->Edit1->text(), false), CDS_Hyxx);
    }
    // The text is selected whether or not the search succeeded, so the next typing replaces it.
    ui->Edit1->selectAll();
}

bool TF_M_Remind::hasMember() { return CDS_Hyxx.Active() && !CDS_Hyxx.IsEmpty(); }
bool TF_M_Remind::hasRemind() { return CDS_Tx.Active() && !CDS_Tx.IsEmpty(); }

void TF_M_Remind::loadReminds(bool force)
{
    // With no member, the reminder list is emptied and m_remindsFor cleared, so the next member
    // always loads.
    if (!hasMember()) {
        m_remindsFor.clear();
        if (CDS_Tx.Active())
            CDS_Tx.EmptyDataSet();
        return;
    }
    const QString mId = CDS_Hyxx.FieldByName(QStringLiteral("M_id")).AsString();
    // Without force, the reminders already loaded for this member id are kept.
    if (!force && mId == m_remindsFor)
        return;
    // The id is recorded before the query, so a failed load is not retried for the same member
    // until a forced reload.
    m_remindsFor = mId;
    if (Select_SQL(MemberRemindsSQL(mId), CDS_Tx))
        showRemindKinds();
}

void TF_M_Remind::showRemindKinds()
{
    // The delegate is created once and found again by its object name on later loads. The column
    // is looked up each time from the loaded dataset; when Remind_Type is missing, nothing is set.
    const QString name = QStringLiteral("RemindKinds");
    auto *delegate = ui->DBGridEh3->findChild<QStyledItemDelegate *>(name, Qt::FindDirectChildrenOnly);
    if (!delegate) {
        delegate = new RemindKindDelegate(ui->DBGridEh3);
        delegate->setObjectName(name);
    }
    const int field = CDS_Tx.FieldIndex(QStringLiteral("Remind_Type"));
    if (field >= 0)
        ui->DBGridEh3->setItemDelegateForColumn(field, delegate);
}

void TF_M_Remind::AddRemind()
{
    // Without a member or the edit right, the method returns silently. After the editor reports
    // OK, the list is reloaded and moved to its last row.
    if (!hasMember() || !HasPopedom(Rights::Member::EditReminds))
        return;
    if (!OpenRemindEditor(this, RemindMemberOf(CDS_Hyxx)))
        return;
    loadReminds(true);
    if (hasRemind())
        CDS_Tx.Last();
}

void TF_M_Remind::EditRemind()
{
    if (!hasMember() || !hasRemind() || !HasPopedom(Rights::Member::EditReminds))
        return;
    const std::optional<StoredRemind> stored = StoredRemindOf(CDS_Tx);
    if (!stored)
        return;
    // The row is remembered before editing and restored after the reload, clamped to the new
    // count, e.g. row 5 with 4 rows left goes to 4.
    const int row = CDS_Tx.RecNo();
    if (!OpenRemindEditor(this, RemindMemberOf(CDS_Hyxx), stored))
        return;
    loadReminds(true);
    if (hasRemind())
        CDS_Tx.SetRecNo(qMin(row, CDS_Tx.RecordCount()));
}

void TF_M_Remind::DeleteRemind()
{
    if (!hasMember() || !hasRemind() || !HasPopedom(Rights::Member::EditReminds))
        return;
    const std::optional<StoredRemind> stored = StoredRemindOf(CDS_Tx);
    // Deletion needs a readable stored reminder and the operator's confirmation.
    if (!stored || !Msg::Confirm(RemindText::DeleteQuestion))
        return;
    // The row leaves the list only when it has left the server (a failure has been shown).
    if (Exec_SQL(DeleteRemindSQL(stored->id)))
        CDS_Tx.Delete();
}

// Replacing CDS_Hyxx fires its listener, so the reminder grid follows the new current member.
void TF_M_Remind::AdvancedQuery()
{
    // The advanced member query on the member grid's own base query; its answer replaces the grid.
    AskMemberQuery(this, T_SQL_Str, CDS_Hyxx);
}

void TF_M_Remind::done(int r)
{
    // Runs on every close path, so the layouts of all three grids are saved.
    SaveGridLayouts(this);
    QDialog::done(r);
}

bool TF_M_Remind::eventFilter(QObject *watched, QEvent *event)
{
    // Only the six day and month lists are watched, so the cast succeeds for them alone. Every
    // event still goes on to QDialog.
    if (event->type() == QEvent::FocusOut)
        if (auto *list = qobject_cast<QComboBox *>(watched))
            list->setCurrentText(PadDayText(list->currentText()));
    return QDialog::eventFilter(watched, event);
}

void OpenMemberReminds(QWidget *parent)
{
    // Runs modally on the stack; the window and its datasets are destroyed when exec() returns.
    TF_M_Remind w(parent);
    w.exec();
}
