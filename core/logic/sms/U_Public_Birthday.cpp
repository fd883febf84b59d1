// U_Public: the birthday greeting pass. It runs on its own worker thread beside the user
// interface, touches no window, and uses the server session only under the session lock.

#include "core/logic/session/Gateway.h"
#include "core/logic/session/State.h"
#include "core/logic/sms/Birthday.h"

#include "core/logic/sms/U_SMS.h"
#include "core/logic/util/Calendar.h"
#include "platform/text/Error.h"
#include "platform/text/TextFormat.h"

#include <QCoreApplication>
#include <QSet>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace BirthdayQuery {

namespace {

// A window longer than a year covers every day anyway.
constexpr int MaxDays = 366;

template <typename DayText>
QList<Range> rangesOf(const QDate &today, int days, DayText dayText)
{
    QList<Range> out;
    if (days < 0 || !today.isValid())
        return out;
    for (int i = 0; i <= qMin(days, MaxDays); ++i) {
        const QString t = dayText(today.addDays(i));
        if (out.isEmpty() || t < out.last().to)
            out.append({t, t});
        else
            out.last().to = t;
    }
    return out;
}

QString part(int birState, const QString &calendarWord, const QList<Range> &ranges, const QString &year)
{
    return QStringLiteral("select M_id,M_Name,'生日提醒' as lx,'%1'+M_Birthday as Remind_bz,M_Tel,M_Consume,M_Integral "
                          "from Member where BirState=%2 and M_Birthday<>'' and %3 "
                          "and (SrSMS_ZT<>%4 or SrSMS_ZT is null)")
        .arg(calendarWord, QString::number(birState), rangeCondition(ranges), QuotedStr(year));
}

} // namespace

QString rangeCondition(const QList<Range> &ranges)
{
    QStringList parts;
    for (const Range &r : ranges)
        parts << QStringLiteral("(M_Birthday>=%1 and M_Birthday<=%2)").arg(QuotedStr(r.from), QuotedStr(r.to));
    return QLatin1Char('(') + parts.join(QStringLiteral(" or ")) + QLatin1Char(')');
}

QList<Range> solarRanges(const QDate &today, int days)
{
    return rangesOf(today, days, [](const QDate &d) { return TextFormat::monthDayText(d); });
}

QList<Range> lunarRanges(const QDate &today, int days)
{
    return rangesOf(today, days, [](const QDate &d) { return FormatDate(d, 1); });
}

QString selectText(const QList<Range> &solar, const QList<Range> &lunar, int year)
{
    const QString y = QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
    QStringList parts;
    if (!solar.isEmpty())
        parts << part(0, QStringLiteral("公历"), solar, y);
    if (!lunar.isEmpty())
        parts << part(1, QStringLiteral("农历"), lunar, y);
    return parts.join(QStringLiteral(" union all "));
}

QString markText(const QString &M_id, int year)
{
    return QStringLiteral("update Member set SrSMS_ZT=%1 where M_ID=%2")
        .arg(QuotedStr(QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'))), QuotedStr(M_id));
}

} // namespace BirthdayQuery

namespace {

std::atomic<int> g_spacingMs{5000};

// Members whose greeting the gateway refused today: the timer is armed again at every
// content check, and a refusal is not tried again before the next day (or the next start).
std::mutex g_triedMutex;
QDate g_triedDay;
QSet<QString> g_tried;

bool triedToday(const QDate &today, const QString &M_id)
{
    std::lock_guard lock(g_triedMutex);
    if (g_triedDay != today) {
        g_triedDay = today;
        g_tried.clear();
    }
    return g_tried.contains(M_id);
}

// False when the member was already remembered.
bool rememberTried(const QString &M_id)
{
    std::lock_guard lock(g_triedMutex);
    if (g_tried.contains(M_id))
        return false;
    g_tried.insert(M_id);
    return true;
}

class BirthdayWorker
{
public:
    ~BirthdayWorker() { shutdown(); }

    bool start(const QDate &today)
    {
        std::lock_guard lock(m_mutex);
        if (m_running)
            return false;
        if (m_thread.joinable())
            m_thread.join();   // the previous pass, already finished
        m_running = true;
        m_stop = false;
        ++m_started;
        m_thread = std::thread([this, today] {
            try {
                Send_Hysr(today.isValid() ? today : QDate::currentDate());
            } catch (const std::exception &) {
                // Any error ends the pass; the next pass finds the members not yet marked.
            }
            {
                std::lock_guard lock(m_mutex);
                m_running = false;
            }
            m_changed.notify_all();
        });
        return true;
    }

    bool running()
    {
        std::lock_guard lock(m_mutex);
        return m_running;
    }

    int started()
    {
        std::lock_guard lock(m_mutex);
        return m_started;
    }

    bool wait(int timeoutMs)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_running; });
    }

    // The pause between two sends; false when the program is ending.
    bool pause(int ms)
    {
        std::unique_lock lock(m_mutex);
        return !m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop; });
    }

    bool stopping()
    {
        std::lock_guard lock(m_mutex);
        return m_stop;
    }

    void shutdown()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
            m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_thread;
    bool m_running = false;
    bool m_stop = false;
    int m_started = 0;
};

BirthdayWorker &Worker()
{
    static BirthdayWorker worker;
    return worker;
}

// Any failure ends the pass without a message; the log says why (never a secret: the
// texts are the gateway's and the server's).
void passEnds(const QString &failure)
{
    qWarning().noquote() << "birthday pass ended:" << failure.simplified();
}

} // namespace

void SetBirthdaySpacing(int ms) { g_spacingMs = qMax(0, ms); }

void ForgetBirthdayAttempts()
{
    std::lock_guard lock(g_triedMutex);
    g_tried.clear();
}

bool StartBirthdayPass(const QDate &today)
{
    static std::once_flag quitHook;
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // A pass still running at the end gets no further send and is waited for.
        std::call_once(quitHook, [app] {
            QObject::connect(app, &QCoreApplication::aboutToQuit, [] { Worker().shutdown(); });
        });
    }
    return Worker().start(today);
}

bool BirthdayPassRunning() { return Worker().running(); }

int BirthdayPassesStarted() { return Worker().started(); }

bool WaitForBirthdayPass(int timeoutMs) { return Worker().wait(timeoutMs); }

void Send_Hysr() { Send_Hysr(QDate::currentDate()); }

void Send_Hysr(const QDate &today)
{
    const int days = ReadState(Birthday);
    QString sql;
    try {
        sql = BirthdayQuery::selectText(BirthdayQuery::solarRanges(today, days),
                                        BirthdayQuery::lunarRanges(today, days), today.year());
    } catch (const PlatformError &) {
        return;   // a date past the lunar table
    }
    if (sql.isEmpty())
        return;

    if (ReadState(hysr_nr).trimmed().isEmpty())
        return;   // nothing to send: nobody is tried or marked

    TClientDataSet rows;
    QString failure;
    if (!Select_SQL(sql, rows, failure)) {
        passEnds(failure);
        return;
    }

    for (rows.First(); !rows.Eof(); rows.Next()) {
        if (Worker().stopping())
            return;
        const QString phone = rows.FieldByName(QStringLiteral("M_Tel")).AsString().trimmed();
        const QString id = rows.FieldByName(QStringLiteral("M_id")).AsString();
        if (phone.isEmpty() || ReadState(SMS_Name).isEmpty() || ReadState(SMS_Pass).isEmpty() || triedToday(today, id))
            continue;
        Thyxx_SMS job;
        job.hykh = id;
        job.hymc = rows.FieldByName(QStringLiteral("M_Name")).AsString();
        job.lxdh = phone;
        job.ljxf = rows.FieldByName(QStringLiteral("M_Consume")).AsCurrency();
        job.dqjf = rows.FieldByName(QStringLiteral("M_Integral")).AsInteger();
        job.hysr = rows.FieldByName(QStringLiteral("Remind_bz")).AsString();
        job.SMS_nr = ReadState(hysr_nr);
        job.Sms_lx = QStringLiteral("生日提醒");
        job.Send_zt = false;
        QString zt;
        const bool accepted = SMS_Send_ts(job, zt, failure);
        if (accepted) {
            // Marked at once, before the pause: a program closed during the pause must not
            // greet the member a second time at its next start.
            QString markFailure;
            if (!Exec_SQL(BirthdayQuery::markText(job.hykh, today.year()), markFailure)) {
                passEnds(markFailure);
                return;
            }
        } else if (failure.isEmpty() && rememberTried(id)) {
            // Only a message the gateway took counts as a greeting; a refused member is left
            // unmarked and tried again the next day (or at the next start), not by every pass.
            qWarning().noquote() << "birthday pass: the greeting of member" << id << "was refused:" << zt.simplified()
                                 << "- tried again on the next day";
        }
        if (!failure.isEmpty()) {
            passEnds(failure);
            return;
        }
        if (!Worker().pause(g_spacingMs))
            return;
    }
}
