/*
 * TelephoneLibrary binds the four exports of the caller-ID library when loaded and forwards each
 * CallerIdDevice call straight to them, turning the result of SW_ReceiveCID into Stop, Nothing or
 * Number. CallerIdSimulator answers the same calls from what tests fed in. It counts every
 * lineCount call as one poll and records each line asked. On a line, a pending stop is served
 * before any queued number.
 */
#include "platform/devices/CallerId.h"

TelephoneLibrary::TelephoneLibrary(const QString &path) : m_library(path, QStringLiteral("来电显示库")) {}

std::unique_ptr<TelephoneLibrary> TelephoneLibrary::load(const QString &path, QString &error)
{
    std::unique_ptr<TelephoneLibrary> lib(new TelephoneLibrary(path));
    lib->m_library.bind("SW_Init", lib->m_init);
    lib->m_library.bind("SW_SetType", lib->m_setType);
    lib->m_library.bind("SW_GetCount", lib->m_getCount);
    lib->m_library.bind("SW_ReceiveCID", lib->m_receive);
    // The error text is read once, after all four binds; if it is not empty, the half-bound
    // library is destroyed with the unique_ptr and null comes back.
    error = lib->m_library.errorString();
    if (!error.isEmpty())
        return nullptr;
    return lib;
}

void TelephoneLibrary::init()
{
    m_init();
}

void TelephoneLibrary::setType(unsigned type)
{
    m_setType(type);
}

int TelephoneLibrary::lineCount()
{
    return m_getCount();
}

CallerIdDevice::Receive TelephoneLibrary::receive(unsigned line, QString &number)
{
    // One unit more than the library may write, always null, so a library that fills the
    // whole buffer without a terminator cannot make us read past it.
    char16_t buffer[CallerIdBufferChars + 1] = {};
    // Only -1 means Stop and only 0 means Nothing; every other value, positive or negative, is
    // taken as a number written into the buffer.
    const int r = m_receive(line, buffer);
    if (r == -1)
        return Receive::Stop;
    if (r == 0)
        return Receive::Nothing;
    number = QString::fromUtf16(buffer);
    return Receive::Number;
}

int CallerIdSimulator::lineCount()
{
    ++m_polls;
    return m_lines;
}

CallerIdDevice::Receive CallerIdSimulator::receive(unsigned line, QString &number)
{
    m_asked.append(line);
    if (m_stops.value(line) > 0) {
        m_stops[line]--;
        return Receive::Stop;
    }
    QStringList &queue = m_pending[line];
    if (queue.isEmpty())
        return Receive::Nothing;
    number = queue.takeFirst();
    return Receive::Number;
}
