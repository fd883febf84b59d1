#include "platform/check/Check.h"

#include <QMessageLogger>

#include <stdexcept>
#include <string>

namespace Check {

void failed(const char *file, int line, const char *condition, const char *detail) noexcept
{
    // Qt's fatal message goes to the log and then aborts: a core file and the sanitizers'
    // reports show where it stopped.
    if (detail && *detail)
        QMessageLogger(file, line, nullptr).fatal("%s:%d: check failed: %s (%s)", file, line, condition, detail);
    QMessageLogger(file, line, nullptr).fatal("%s:%d: check failed: %s", file, line, condition);
}

void failed(const char *file, int line, const char *condition, const QString &detail) noexcept
{
    failed(file, line, condition, detail.toUtf8().constData());
}

void outOfRange(const char *file, int line, const char *condition)
{
    throw std::overflow_error(std::string(file) + ':' + std::to_string(line) + ": check failed: " + condition);
}

} // namespace Check
