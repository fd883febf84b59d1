/*
 * Shows the operation log for a date range, filtered by text in its content, and can empty the
 * whole log. The free functions build the query text and call the server. Button1Click passes the
 * two pickers and the edit to LogQuery and loads the result into m_log, which the grid shows.
 * Button2Click needs a loaded, non-empty list, the right and a confirmation. After the server
 * clears the log it closes m_log, so a new query is needed to see any rows.
 */
#include "core/ui/TFckrz.h"

#include "core/logic/login/Popedom.h"
#include "core/logic/session/Gateway.h"
#include "core/ui/GridServices.h"
#include "platform/msg/Msg.h"
#include "platform/text/TextFormat.h"
#include "platform/widgets/HouseGrid.h"

#include "ui_TFckrz.h"

#include <QKeyEvent>
#include <QTimer>

namespace {

// Formats of the two bounds as they appear in the query text.
const QString DateFormat = QStringLiteral("yyyy-MM-dd");
const QString TimeFormat = QStringLiteral("HH:mm:ss");

} // namespace

QString LogFromText(const QDateTime &from)
{
    const QString day = from.date().toString(DateFormat);
    // Midnight counts as no time given: a from-bound at 00:00 gives just the day, and one at 08:15
    // gives the day followed by " 08:15:00".
    return from.time() == QTime(0, 0) ? day : day + u' ' + from.time().toString(TimeFormat);
}

QString LogToText(const QDateTime &to)
{
    const QString day = to.date().toString(DateFormat);
    // A picker that holds only a day means the whole day: a log row at 15:30 on the last
    // day must be found.
    return day + u' ' + (to.time() == QTime(0, 0) ? QStringLiteral("23:59:59") : to.time().toString(TimeFormat));
}

QString LogQuery(const QDateTime &from, const QDateTime &to, const QString &text)
{
    // Both bounds are included by between. The filter is trimmed and wrapped in %, so it matches
    // anywhere in Content; an empty filter becomes '%%', which matches every non-null Content.
    return QStringLiteral("select id,Log_Time,Content,U_Name from Log_Work where Log_Time between %1 and %2"
                          " and Content like %3 order by Log_Time desc")
        .arg(QuotedStr(LogFromText(from)), QuotedStr(LogToText(to)),
             QuotedStr(u'%' + text.trimmed() + u'%'));
}

bool ClearLog()
{
    // True only when the server call succeeds under the ResultStr rule; the dialog empties its
    // list only then.
    return TypedCall(ResultRule::ResultStr, [](TServerMethods1Client &s, QString &text) { return s.Delete_Log_Work(text); });
}

TFckrz::TFckrz(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TFckrz>())
{
    ui->setupUi(this);
    const QDate today = QDate::currentDate();
    // The range defaults to the month up to today, and both ends are included through LogQuery.
    ui->DateTimePicker1->setDate(today.addMonths(-1));
    ui->DateTimePicker2->setDate(today);

    HouseGrid *grid = ui->DBGridEh1;
    grid->addColumn({QStringLiteral("Log_Time"), QStringLiteral("日志日期"), FooterKind::Text, QStringLiteral("记录数："), true, 140});
    grid->addColumn({QStringLiteral("U_Name"), QStringLiteral("操作员"), FooterKind::Count, QString(), true, 90});
    grid->addColumn({QStringLiteral("Content"), QStringLiteral("日志内容"), FooterKind::None, QString(), true, 420});
    // An empty list with the log's fields, so that the titles show before the first query.
    for (const char *field : {"id", "Log_Time", "Content", "U_Name"})
        m_log.AddFieldDef(QString::fromLatin1(field), FieldType::String, 200);
    // Must follow the AddFieldDef calls; setDataSet then binds the grid to this empty set.
    m_log.CreateDataSet();
    grid->setDataSet(&m_log);
    // Applies the house style to every HouseGrid in the dialog, after its columns and data set are
    // in place.
    SetDBGrid(this);

    // Enter walks from picker 1 to picker 2 to the text field, where returnPressed runs the query;
    // see eventFilter.
    ui->DateTimePicker1->installEventFilter(this);
    ui->DateTimePicker2->installEventFilter(this);
    ui->Edit1->installEventFilter(this);
    connect(ui->Edit1, &QLineEdit::returnPressed, ui->Button1, &QPushButton::click);
    connect(ui->Button1, &QPushButton::clicked, this, &TFckrz::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TFckrz::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TFckrz::Button3Click);
}

TFckrz::~TFckrz() = default;

QDateEdit *TFckrz::DateTimePicker1() const { return ui->DateTimePicker1; }
QDateEdit *TFckrz::DateTimePicker2() const { return ui->DateTimePicker2; }
QLineEdit *TFckrz::Edit1() const { return ui->Edit1; }
HouseGrid *TFckrz::DBGridEh1() const { return ui->DBGridEh1; }

bool TFckrz::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == ui->DateTimePicker1) {
                ui->DateTimePicker2->setFocus();
                // Consuming the key stops QDialog from taking Enter as a press of the default
                // button.
                return true;
            }
            if (watched == ui->DateTimePicker2) {
                ui->Edit1->setFocus();
                return true;
            }
        }
    } else if (event->type() == QEvent::FocusIn && watched == ui->Edit1) {
        // After the focus change, or the click that caused it would drop the selection.
        QTimer::singleShot(0, ui->Edit1, [edit = ui->Edit1] { edit->selectAll(); });
    }
    // All other events, including Enter in Edit1, go on as usual, so Edit1's Enter still reaches
    // returnPressed.
    return QDialog::eventFilter(watched, event);
}

void TFckrz::Button1Click()
{
    // A failed query has shown its message and leaves the list as it was.
    Select_SQL(LogQuery(ui->DateTimePicker1->dateTime(), ui->DateTimePicker2->dateTime(), ui->Edit1->text()), m_log);
    // Selecting the filter lets the next search be typed over it.
    ui->Edit1->selectAll();
}

void TFckrz::Button2Click()
{
    // Ends silently when nothing is listed or an earlier clear has closed the list.
    if (!m_log.Active() || m_log.IsEmpty())
        return;
    if (!HasPopedom(Rights::Sys_Setup::DeleteLog))
        return;
    Msg::Shown ask;
    ask.caption = QStringLiteral("系统信息");
    ask.text = LogText::ClearQuestion;
    ask.icon = Msg::Icon::Question;
    ask.buttons = {Msg::Button::Yes, Msg::Button::No};
    // No is the default, so a stray Enter keeps the log.
    ask.defaultButton = Msg::Button::No;
    if (Msg::show(ask) != Msg::Button::Yes)
        return;
    if (!ClearLog())
        return;
    // Closing m_log empties the grid, and the guard above then refuses another clear until a new
    // query runs.
    m_log.Close();
    Msg::Info(LogText::Cleared);
}

void TFckrz::Button3Click() { reject(); }
