#pragma once
// The base of every error this program raises and shows itself ("local" errors): the
// session gateway catches exactly this class and shows its message; anything else is a
// programming fault that travels on to the application's filter.

#include <QString>
#include <stdexcept>

class PlatformError : public std::runtime_error
{
public:
    explicit PlatformError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};
