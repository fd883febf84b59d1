/*
 * Edits one reminder of one member. The constructor fills the day and month lists, starts every
 * date and time control at today and the current minute, and links the type list to the page stack
 * so each type shows its own controls. ShowMember fills the member labels; ShowStored then lays a
 * stored reminder over those defaults and sets Remind_ZT to its id. Save pads the lists, reads the
 * chosen type's controls through when(), and runs an insert when Remind_ZT is 0 or an update
 * otherwise. The dialog closes with OK only when that statement ran.
 */
#include "members/ui/TF_M_RemindSet.h"

#include "core/logic/session/Gateway.h"
#include "members/ui/RemindDialogs.h"
#include "platform/msg/Msg.h"

#include "ui_TF_M_RemindSet.h"

#include <QEvent>

namespace {

// An empty optional leaves the list as it is, so only a part read from the stored reminder
// replaces the default day or month.
void setListText(QComboBox *list, const std::optional<QString> &text)
{
    if (text)
        list->setCurrentText(*text);
}

} // namespace

TF_M_RemindSet::TF_M_RemindSet(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TF_M_RemindSet>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("F_M_RemindSet"));
    setWindowTitle(RemindText::EditorCaption);

    // ComboBox2 and ComboBox4 hold the day texts for 31 days and ComboBox3 the month texts for 12
    // months, all from DayListTexts.
    ui->ComboBox2->addItems(DayListTexts(31));
    ui->ComboBox3->addItems(DayListTexts(12));
    ui->ComboBox4->addItems(DayListTexts(31));
    const QDate today = QDate::currentDate();
    const QTime now = QTime::currentTime();
    ui->DateTimePicker1->setDate(today);
    // QTime(hour, minute) drops the seconds, so each time picker starts at the whole current
    // minute.
    for (QTimeEdit *t : {ui->DateTimePicker2, ui->DateTimePicker3, ui->DateTimePicker4, ui->DateTimePicker5})
        t->setTime(QTime(now.hour(), now.minute()));
    // "dd" and "MM" give two-digit texts: the 5th of March gives "05" for both day lists and "03"
    // for the month list.
    const QString dd = today.toString(QStringLiteral("dd")), mm = today.toString(QStringLiteral("MM"));
    ui->ComboBox2->setCurrentText(dd);
    ui->ComboBox4->setCurrentText(dd);
    ui->ComboBox3->setCurrentText(mm);
    // The filter pads what is typed into these three lists when they lose focus.
    for (QComboBox *list : {ui->ComboBox2, ui->ComboBox3, ui->ComboBox4})
        list->installEventFilter(this);

    // The type list's row and the page stack's index are both the RemindType's int value. Both are
    // set here because the link made on the next line does not exist yet.
    ui->ComboBox1->setCurrentIndex(int(RemindType::Once));
    ui->PageControl1->setCurrentIndex(int(RemindType::Once));
    connect(ui->ComboBox1, &QComboBox::currentIndexChanged, ui->PageControl1, &QStackedWidget::setCurrentIndex);
    connect(ui->Button1, &QPushButton::clicked, this, &TF_M_RemindSet::Save);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TF_M_RemindSet::~TF_M_RemindSet() = default;

QLabel *TF_M_RemindSet::cardLabel() const { return ui->Label2; }
QLabel *TF_M_RemindSet::nameLabel() const { return ui->Label4; }
QLabel *TF_M_RemindSet::pointsLabel() const { return ui->Label6; }
QLabel *TF_M_RemindSet::balanceLabel() const { return ui->Label8; }
QComboBox *TF_M_RemindSet::ComboBox1() const { return ui->ComboBox1; }
QStackedWidget *TF_M_RemindSet::PageControl1() const { return ui->PageControl1; }
QDateEdit *TF_M_RemindSet::DateTimePicker1() const { return ui->DateTimePicker1; }
QTimeEdit *TF_M_RemindSet::DateTimePicker2() const { return ui->DateTimePicker2; }
QTimeEdit *TF_M_RemindSet::DateTimePicker3() const { return ui->DateTimePicker3; }
QComboBox *TF_M_RemindSet::ComboBox2() const { return ui->ComboBox2; }
QTimeEdit *TF_M_RemindSet::DateTimePicker4() const { return ui->DateTimePicker4; }
QComboBox *TF_M_RemindSet::ComboBox3() const { return ui->ComboBox3; }
QComboBox *TF_M_RemindSet::ComboBox4() const { return ui->ComboBox4; }
QTimeEdit *TF_M_RemindSet::DateTimePicker5() const { return ui->DateTimePicker5; }
QPlainTextEdit *TF_M_RemindSet::Memo1() const { return ui->Memo1; }
QPushButton *TF_M_RemindSet::Button1() const { return ui->Button1; }
QPushButton *TF_M_RemindSet::Button2() const { return ui->Button2; }

void TF_M_RemindSet::ShowMember(const RemindMember &member)
{
    ui->Label2->setText(member.cardNo);
    ui->Label4->setText(member.name);
    ui->Label6->setText(member.points);
    ui->Label8->setText(member.balance);
}

void TF_M_RemindSet::ShowStored(const StoredRemind &stored)
{
    // A non-zero Remind_ZT makes Save update this row instead of inserting a new one.
    Remind_ZT = stored.id;
    setWindowTitle(RemindText::EditCaption);
    ui->Memo1->setPlainText(stored.content);
    const std::optional<RemindType> type = RemindTypeOf(stored.type);
    // RemindTypeOf gives nothing for a stored type it does not map.
    if (!type)
        return;   // a type this editor does not know: the controls keep their defaults
    ui->ComboBox1->setCurrentIndex(int(*type));
    const RemindParts parts = ReadRemindDateTime(*type, stored.dateTime);
    // This array is indexed by the type's int value. Its order must match RemindType and the
    // pickers that when() reads: Once uses picker 2, Daily 3, Monthly 4 and Yearly 5.
    QTimeEdit *const timeOf[] = {ui->DateTimePicker2, ui->DateTimePicker3, ui->DateTimePicker4, ui->DateTimePicker5};
    if (parts.time)
        timeOf[int(*type)]->setTime(*parts.time);
    if (parts.date)
        ui->DateTimePicker1->setDate(*parts.date);
    // A monthly reminder's day goes to ComboBox2 and any other type's day to ComboBox4. The month
    // always goes to ComboBox3. Parts that did not read leave their list unchanged.
    setListText(*type == RemindType::Monthly ? ui->ComboBox2 : ui->ComboBox4, parts.day);
    setListText(ui->ComboBox3, parts.month);
}

RemindWhen TF_M_RemindSet::when() const
{
    RemindWhen w;
    // An index that RemindTypeOf does not accept falls back to Once. The date is always read, but
    // time, day and month come only from the chosen type's page.
    w.type = RemindTypeOf(ui->ComboBox1->currentIndex()).value_or(RemindType::Once);
    w.date = ui->DateTimePicker1->date();
    switch (w.type) {
    case RemindType::Once: w.time = ui->DateTimePicker2->time(); break;
    case RemindType::Daily: w.time = ui->DateTimePicker3->time(); break;
    case RemindType::Monthly:
        w.time = ui->DateTimePicker4->time();
        w.day = ui->ComboBox2->currentText();
        break;
    case RemindType::Yearly:
        w.time = ui->DateTimePicker5->time();
        w.day = ui->ComboBox4->currentText();
        w.month = ui->ComboBox3->currentText();
        break;
    }
    return w;
}

void TF_M_RemindSet::padLists()
{
    // All three lists are padded, including those of other types. This covers text that was typed
    // but has not yet had its focus-out padding.
    for (QComboBox *list : {ui->ComboBox2, ui->ComboBox3, ui->ComboBox4})
        list->setCurrentText(PadDayText(list->currentText()));
}

void TF_M_RemindSet::Save()
{
    // Padding comes first so that when() reads the padded texts, even from a list that still has
    // focus.
    padLists();
    const RemindWhen w = when();
    const std::optional<RemindTexts> texts = RemindTextsOf(w);
    // No texts means the chosen day or month cannot form a reminder. The dialog shows the message
    // and stays open with its input.
    if (!texts) {
        Msg::Info(RemindText::BadDay);
        return;
    }
    const QString content = ui->Memo1->toPlainText();
    HourGlass wait;
    // An insert uses the card number that ShowMember put in Label2. An update uses the stored id.
    const QString sql = Remind_ZT == 0 ? InsertRemindSQL(ui->Label2->text(), *texts, w.type, content)
                                       : UpdateRemindSQL(Remind_ZT, *texts, w.type, content);
    // A statement the server did not take has shown its message; what was typed stays.
    if (Exec_SQL(sql))
        accept();
}

bool TF_M_RemindSet::eventFilter(QObject *watched, QEvent *event)
{
    // Only the three day and month lists have this filter installed. The event is always passed
    // on, so the lists still handle their own focus change.
    if (event->type() == QEvent::FocusOut)
        if (auto *list = qobject_cast<QComboBox *>(watched))
            list->setCurrentText(PadDayText(list->currentText()));
    return QDialog::eventFilter(watched, event);
}

bool OpenRemindEditor(QWidget *parent, const RemindMember &member, const std::optional<StoredRemind> &stored)
{
    // The order matters here: ShowStored must run after the constructor's defaults and after
    // ShowMember. The result is true only when Save accepted.
    TF_M_RemindSet d(parent);
    d.ShowMember(member);
    if (stored)
        d.ShowStored(*stored);
    return d.exec() == QDialog::Accepted;
}
