/*
 * Collects every Qt log message, from any thread, into one static list while an instance lives.
 * Construction clears the list and installs the handler, destruction restores the previous one,
 * and lines filters by substring.
 */
#pragma once
// The program's log lines (qInfo, qWarning, ...) from every thread, recorded while a
// LogRecorder lives.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

class LogRecorder
{
public:
    LogRecorder()
    {
        std::lock_guard lock(s_mutex);
        s_lines.clear();
        // A handler must be a plain function pointer, so the lambda captures nothing and uses the
        // statics.
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &line) {
            std::lock_guard lock(s_mutex);
            s_lines << line;
        });
    }
    ~LogRecorder() { qInstallMessageHandler(m_previous); }
    QStringList lines(const QString &containing = QString()) const
    {
        std::lock_guard lock(s_mutex);
        return s_lines.filter(containing);
    }

private:
    static inline std::mutex s_mutex;
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};
