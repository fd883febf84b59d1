/*
 * The SMS centre window, with a settings tab, a member list that feeds the send list, a compose
 * page with its checks and send, and the send log. The constructor builds both grids on empty data
 * sets, wires each tab's widgets to slots, and then fills the settings from SMS_SYS. Slots pass
 * the widgets' texts to the BulkSms and SmsCentre functions and react to what those return by
 * moving the focus, selecting text or switching page. The member tab hands its numbers to the
 * compose page through toCompose.
 */
#include "sms/ui/TF_SMS.h"

#include "core/logic/session/Gateway.h"
#include "core/logic/sms/SendSms.h"
#include "core/logic/util/NotAvailable.h"
#include "core/ui/Fillers.h"
#include "core/ui/GridServices.h"
#include "sms/logic/BulkSms.h"
#include "sms/logic/SmsCentre.h"
#include "sms/ui/SmsDialogs.h"
#include "sms/ui/TF_SMS_Excel.h"
#include "sms/ui/TF_SMS_Pass.h"
#include "sms/ui/TF_SMS_Txt.h"
#include "platform/msg/Msg.h"
#include "platform/widgets/DialogKeys.h"
#include "platform/widgets/HouseGrid.h"

#include "ui_TF_SMS.h"

#include <QMenu>

namespace {

// Focuses the memo and, for a start of 0 or more, selects length characters from there. A start of
// -1 only moves the focus. Example: start 12 with length 11 selects the 11-character number
// beginning at position 12.
void select(QPlainTextEdit *memo, int start, int length)
{
    memo->setFocus();
    if (start < 0)
        return;
    QTextCursor c = memo->textCursor();
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    memo->setTextCursor(c);
}

// An empty list with the fields the grid shows, so that the titles show before a query.
void emptyList(TClientDataSet &cds, const QList<GridColumn> &columns)
{
    // Each grid column becomes a string field 200 wide, named after the grid's field, whatever the
    // column's real type is.
    for (const GridColumn &c : columns)
        cds.AddFieldDef(c.fieldName, FieldType::String, 200);
    cds.CreateDataSet();
}

} // namespace

TF_SMS::TF_SMS(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TF_SMS>())
{
    ui->setupUi(this);

    HouseGrid *members = ui->DBGridEh1;
    members->addColumn({QStringLiteral("M_id"), QStringLiteral("会员卡号"), FooterKind::Text, QStringLiteral("记录数："), true, 90});
    members->addColumn({QStringLiteral("M_Name"), QStringLiteral("会员姓名"), FooterKind::Count, QString(), true, 80});
    members->addColumn({QStringLiteral("M_Sex"), QStringLiteral("性别"), FooterKind::None, QString(), true, 40});
    members->addColumn({QStringLiteral("Add_Data"), QStringLiteral("加入日期"), FooterKind::None, QString(), true, 80});
    members->addColumn({QStringLiteral("M_Birthday"), QStringLiteral("出生日期"), FooterKind::None, QString(), true, 80});
    members->addColumn({QStringLiteral("M_Consume"), QStringLiteral("累计消费"), FooterKind::Sum, QString(), true, 70});
    members->addColumn({QStringLiteral("M_Integral"), QStringLiteral("会员积分"), FooterKind::Sum, QString(), true, 70});
    members->addColumn({QStringLiteral("M_Money"), QStringLiteral("卡内余额"), FooterKind::Sum, QString(), true, 70});
    members->addColumn({QStringLiteral("M_Degree"), QStringLiteral("剩余次数"), FooterKind::Sum, QString(), true, 70});
    members->addColumn({QStringLiteral("M_Tel"), QStringLiteral("联系电话"), FooterKind::None, QString(), true, 100});
    members->addColumn({QStringLiteral("M_Address"), QStringLiteral("联系地址"), FooterKind::None, QString(), true, 120});
    members->addColumn({QStringLiteral("M_Credentials"), QStringLiteral("证件号码"), FooterKind::None, QString(), true, 120});
    members->addColumn({QStringLiteral("M_Bz"), QStringLiteral("备注信息"), FooterKind::None, QString(), true, 120});
    // The empty set is built after all the columns are added, because it takes its fields from
    // gridColumns.
    emptyList(CDS_Hyxx, members->gridColumns());
    members->setDataSet(&CDS_Hyxx);

    HouseGrid *log = ui->DBGridEh2;
    log->addColumn({QStringLiteral("Date_Time"), QStringLiteral("日期"), FooterKind::Text, QStringLiteral("记录数："), true, 130});
    log->addColumn({QStringLiteral("Tel"), QStringLiteral("电话号码"), FooterKind::Count, QString(), true, 110});
    log->addColumn({QStringLiteral("nr"), QStringLiteral("发送内容"), FooterKind::None, QString(), true, 300});
    log->addColumn({QStringLiteral("zt"), QStringLiteral("发送状态"), FooterKind::None, QString(), true, 120});
    log->addColumn({QStringLiteral("U_Name"), QStringLiteral("操作员"), FooterKind::None, QString(), true, 70});
    log->addColumn({QStringLiteral("bz"), QStringLiteral("短信类型"), FooterKind::None, QString(), true, 80});
    emptyList(CDS_Record, log->gridColumns());
    log->setDataSet(&CDS_Record);
    SetDBGrid(this);
    // Long numbers lists and texts drawn in full, the columns fitted to the width and each
    // row as tall as its text.
    log->setWordWrap(true);
    log->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    log->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    ui->PageControl1->setCurrentIndex(0);
    ui->Notebook1->setCurrentIndex(0);
    const QDate today = QDate::currentDate();
    ui->DateTimePicker1->setDate(today);
    ui->DateTimePicker2->setDate(today);
    // The member base query is kept in T_SQL_Str because the advanced query receives it as its
    // base.
    T_SQL_Str = SmsMemberBaseSQL();

    wireSettings();
    wireMembers();
    wireCompose();
    wireLog();
    // Wiring comes before load, so the templates' textChanged signals fill the counter labels as
    // load sets the texts. setChecked raises no clicked, so loading the switches saves nothing.
    load();
}

TF_SMS::~TF_SMS() = default;

HouseGrid *TF_SMS::DBGridEh1() const { return ui->DBGridEh1; }
HouseGrid *TF_SMS::DBGridEh2() const { return ui->DBGridEh2; }

QPlainTextEdit *TF_SMS::templateMemo(int i) const
{
    // The memo order follows SmsSwitch, so Memo8 holds the Exchange template. Indexes outside 0..3
    // give null.
    QPlainTextEdit *all[] = {ui->Memo1, ui->Memo2, ui->Memo3, ui->Memo8};
    return i >= 0 && i < SmsTemplateCount ? all[i] : nullptr;
}

QCheckBox *TF_SMS::switchBox(int i) const
{
    // CheckBox1 to CheckBox5 in SmsSwitch order, so CheckBox5 is AutoSignOn. Indexes outside 0..4
    // give null.
    QCheckBox *all[] = {ui->CheckBox1, ui->CheckBox2, ui->CheckBox3, ui->CheckBox4, ui->CheckBox5};
    return i >= 0 && i < 5 ? all[i] : nullptr;
}

void TF_SMS::load()
{
    // The switches write on a click only, so filling them here writes nothing back; the
    // counters follow the templates.
    SmsSys row;
    // When the row cannot be read, every field stays as the form built it; the read has already
    // shown its message.
    if (!ReadSmsSys(row))
        return;
    ui->AdvEdit1->setText(row.name);
    ui->AdvEdit2->setText(row.pass);
    // Any stored net other than 1 shows the first network.
    ui->ComboBox1->setCurrentIndex(row.net == 1 ? 1 : 0);
    for (int i = 0; i < 5; ++i)
        switchBox(i)->setChecked(row.on[size_t(i)]);
    for (int i = 0; i < SmsTemplateCount; ++i) {
        templateMemo(i)->setPlainText(row.templates[size_t(i)]);
    }
}

void TF_SMS::wireSettings()
{
    // The password stays masked and cannot be copied out of its field.
    ui->AdvEdit2->setEchoMode(QLineEdit::Password);
    // Enter walks from the user name to the password and then to the sign-on button.
    connect(ui->AdvEdit1, &QLineEdit::returnPressed, ui->AdvEdit2, qOverload<>(&QWidget::setFocus));
    connect(ui->AdvEdit2, &QLineEdit::returnPressed, ui->Button1, qOverload<>(&QWidget::setFocus));
    EnterPresses({ui->Button1, ui->Button2, ui->Button3});
    connect(ui->Button1, &QPushButton::clicked, this, &TF_SMS::signOn);
    connect(ui->Button2, &QPushButton::clicked, this, &TF_SMS::showBalance);
    connect(ui->Button3, &QPushButton::clicked, this, &TF_SMS::changePassword);

    for (int i = 0; i < 5; ++i) {
        QCheckBox *box = switchBox(i);
        // Only clicked, which the user raises, saves. The revert made through setChecked raises no
        // clicked, so a failed save is not written a second time.
        connect(box, &QCheckBox::clicked, this, [box, i](bool on) {
            // A switch the row did not take shows as it is stored.
            if (!SaveSmsSwitch(SmsSwitch(i), on))
                box->setChecked(!on);
        });
    }
    QLabel *counters[] = {ui->Label6, ui->Label8, ui->Label10, ui->Label20};
    QPushButton *saves[] = {ui->SaveButton1, ui->SaveButton2, ui->SaveButton3, ui->SaveButton4};
    QPushButton *clears[] = {ui->ClearButton1, ui->ClearButton2, ui->ClearButton3, ui->ClearButton4};
    for (int i = 0; i < SmsTemplateCount; ++i) {
        QPlainTextEdit *memo = templateMemo(i);
        QLabel *counter = counters[i];
        // Each counter is recomputed from the memo's whole text on every change.
        connect(memo, &QPlainTextEdit::textChanged, counter,
                [memo, counter] { counter->setText(SendSmsText::counter(memo->toPlainText())); });
        connect(saves[i], &QPushButton::clicked, this, [this, i] { saveTemplate(i); });
        // Clear only empties the memo; nothing is stored until that template's save button is
        // used.
        connect(clears[i], &QPushButton::clicked, memo, &QPlainTextEdit::clear);
    }
}

void TF_SMS::signOn()
{
    // The combo's index is passed as the network number, 0 or 1.
    const SmsSignOn result = SignOnSmsAccount(ui->AdvEdit1->text(), ui->AdvEdit2->text(), ui->ComboBox1->currentIndex());
    if (result.focus == SmsFocus::User)
        ui->AdvEdit1->setFocus();
    else if (result.focus == SmsFocus::Password)
        ui->AdvEdit2->setFocus();
    // A successful sign-on clicks the balance button, so the balance shows at once.
    if (result.signedOn)
        ui->Button2->click();
}

void TF_SMS::showBalance()
{
    const QString text = SmsBalanceText();
    // An empty answer keeps the last balance shown.
    if (!text.isEmpty())
        ui->Label18->setText(text);
}

void TF_SMS::changePassword()
{
    TF_SMS_Pass w(this);
    w.exec();
}

void TF_SMS::saveTemplate(int i)
{
    QPlainTextEdit *memo = templateMemo(i);
    const SmsTemplateSave result = SaveSmsTemplate(SmsSwitch(i), memo->toPlainText());
    // A refused template selects one character at selectStart, or only focuses the memo when
    // selectStart is -1. A save that failed in the database also lands here, with -1.
    if (!result.saved)
        select(memo, result.selectStart, 1);
}

// --- 会员短信群发 ---

void TF_SMS::wireMembers()
{
    connect(ui->Button4, &QPushButton::clicked, this, &TF_SMS::memberQuery);
    connect(ui->Edit1, &QLineEdit::returnPressed, this, &TF_SMS::memberQuery);
    connect(ui->Button5, &QPushButton::clicked, this, &TF_SMS::advancedQuery);
    connect(ui->Button6, &QPushButton::clicked, this, &TF_SMS::allMembers);
    connect(ui->DBGridEh1, &QAbstractItemView::doubleClicked, this, &TF_SMS::currentMember);
    auto *menu = new QMenu(this);
    connect(menu->addAction(QStringLiteral("给当前查到的所有会员发短信")), &QAction::triggered, this, &TF_SMS::allMembers);
    connect(menu->addAction(QStringLiteral("给当前选中的会员发短信")), &QAction::triggered, this, &TF_SMS::currentMember);
    ui->DBGridEh1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The requested point is mapped to the screen through the grid's viewport before the menu pops
    // up there.
    connect(ui->DBGridEh1, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &at) { menu->popup(ui->DBGridEh1->viewport()->mapToGlobal(at)); });
}

void TF_SMS::memberQuery()
{
    HourGlass cursor;
    // A failed query has shown its message and leaves the list as it was.
    Select_SQL(SmsMemberSearchSQL(ui->Edit1->text()), CDS_Hyxx);
}

void TF_SMS::advancedQuery()
{
    // When no query is installed, the button reports that the function is not available yet.
    if (!RunSmsMemberQuery(this, CDS_Hyxx, T_SQL_Str))
        NotAvailableYet();
}

void TF_SMS::allMembers()
{
    // A list that was never queried, or came back empty, sends nothing to the compose page.
    if (!CDS_Hyxx.Active() || CDS_Hyxx.IsEmpty())
        return;
    // The numbers are joined with a line feed, so the counter and the checks see one number per
    // line.
    toCompose(MemberNumbers(CDS_Hyxx).join(QStringLiteral("\n")));
}

void TF_SMS::currentMember()
{
    if (!CDS_Hyxx.Active() || CDS_Hyxx.IsEmpty())
        return;
    // The number is read from the list's current row.
    const QString tel = CDS_Hyxx.FieldByName(QStringLiteral("M_Tel")).AsString().trimmed();
    // Taken as it is: the send checks it like every other number.
    toCompose(tel);
}

void TF_SMS::toCompose(const QString &numbers)
{
    // The numbers replace whatever was in the compose memo. Notebook1 goes back to its first page
    // before the tab is shown, so the compose page is visible rather than an old result.
    ui->Memo_Tel->setPlainText(numbers);
    ui->Notebook1->setCurrentIndex(0);
    ui->PageControl1->setCurrentWidget(ui->TabSheet3);
}

// --- 自定义短信群发 ---

void TF_SMS::wireCompose()
{
    connect(ui->Memo_Tel, &QPlainTextEdit::textChanged, this,
            [this] { ui->Label12->setText(BulkSmsText::counter(ui->Memo_Tel->toPlainText())); });
    connect(ui->Memo_SMS, &QPlainTextEdit::textChanged, this,
            [this] { ui->Label14->setText(SendSmsText::counter(ui->Memo_SMS->toPlainText())); });
    connect(ui->Button7, &QPushButton::clicked, this, &TF_SMS::importText);
    connect(ui->Button8, &QPushButton::clicked, this, &TF_SMS::importExcel);
    connect(ui->Label13, &QPushButton::clicked, this, &TF_SMS::checkNumbers);
    connect(ui->Label15, &QPushButton::clicked, this, &TF_SMS::checkText);
    connect(ui->Button9, &QPushButton::clicked, this, &TF_SMS::send);
    connect(ui->Button10, &QPushButton::clicked, this, [this] { ui->Notebook1->setCurrentIndex(0); });
    connect(ui->Button11, &QPushButton::clicked, this, &QDialog::reject);
}

void TF_SMS::importText()
{
    TF_SMS_Txt w(this);
    // Only an accepted import replaces the list; a cancelled one keeps it.
    if (w.exec() == QDialog::Accepted)
        ui->Memo_Tel->setPlainText(w.numbers());
}

void TF_SMS::importExcel()
{
    QString numbers;
    // The list is replaced with the filled numbers only when RunExcelImport returns true.
    if (RunExcelImport(this, numbers))
        ui->Memo_Tel->setPlainText(numbers);
}

void TF_SMS::checkNumbers()
{
    // CheckSmsNumbers reports the all-pass message itself, so only a failure needs the selection
    // here.
    const BulkCheck check = CheckSmsNumbers(ui->Memo_Tel->toPlainText());
    if (!check.ok)
        select(ui->Memo_Tel, check.selectStart, check.selectLength);
}

void TF_SMS::checkText()
{
    const BulkCheck check = CheckBulkText(ui->Memo_SMS->toPlainText());
    // Unlike the number check, the text check's success message is shown here.
    if (check.ok)
        Msg::Info(BulkSmsText::TextOk);
    else
        select(ui->Memo_SMS, check.selectStart, check.selectLength);
}

void TF_SMS::send()
{
    const BulkSend result = SendBulkSms(ui->Memo_Tel->toPlainText(), ui->Memo_SMS->toPlainText());
    // When nothing was sent, the focus goes to the memo that stop names, with the offending part
    // selected. BulkFocus::None leaves the focus where it is.
    if (!result.sent) {
        if (result.stop.focus == BulkFocus::Numbers)
            select(ui->Memo_Tel, result.stop.selectStart, result.stop.selectLength);
        else if (result.stop.focus == BulkFocus::Text)
            select(ui->Memo_SMS, result.stop.selectStart, result.stop.selectLength);
        return;
    }
    ui->Memo_Resut->setPlainText(result.resultText);
    // Page 1 of Notebook1 is the result page, and Button10 returns to page 0.
    ui->Notebook1->setCurrentIndex(1);
}

// --- 短信发送查询 ---

void TF_SMS::wireLog()
{
    auto *presets = new QMenu(this);
    const char16_t *names[] = {u"今天", u"昨天", u"前天", u"本周", u"上周", u"本月", u"上月", u"所有"};
    // The preset's index, from 0 for 今天 to 7 for 所有, is passed to Set_Select_Date together with
    // both date pickers and the query button.
    for (int i = 0; i < 8; ++i)
        connect(presets->addAction(QString::fromUtf16(names[i])), &QAction::triggered, this,
                [this, i] { Set_Select_Date(ui->DateTimePicker1, ui->DateTimePicker2, ui->Button12, i); });
    ui->ToolButton1->setMenu(presets);
    connect(ui->Button12, &QPushButton::clicked, this, &TF_SMS::logQuery);
    connect(ui->Edit2, &QLineEdit::returnPressed, this, &TF_SMS::logQuery);
    connect(ui->Button13, &QPushButton::clicked, this, &TF_SMS::exportLog);
    connect(ui->Button14, &QPushButton::clicked, this, &TF_SMS::clearLog);
    auto *menu = new QMenu(this);
    connect(menu->addAction(QStringLiteral("导出")), &QAction::triggered, this, &TF_SMS::exportLog);
    connect(menu->addAction(QStringLiteral("清除")), &QAction::triggered, this, &TF_SMS::clearLog);
    ui->DBGridEh2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->DBGridEh2, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &at) { menu->popup(ui->DBGridEh2->viewport()->mapToGlobal(at)); });
}

void TF_SMS::logQuery()
{
    HourGlass cursor;
    // Both dates are passed as picked, and SmsLogSQL includes both of those days.
    Select_SQL(SmsLogSQL(ui->DateTimePicker1->date(), ui->DateTimePicker2->date(), ui->Edit2->text()), CDS_Record);
}

void TF_SMS::exportLog() { SaveExcel(ui->DBGridEh2); }

void TF_SMS::clearLog()
{
    // The list is closed only when the log was actually cleared, so the grid stops showing the
    // deleted rows.
    if (ClearSmsLog())
        CDS_Record.Close();
}
