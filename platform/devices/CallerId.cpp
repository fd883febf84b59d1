#include "platform/devices/CallerId.h"

#include <QFile>

#include <dlfcn.h>

std::unique_ptr<TelephoneLibrary> TelephoneLibrary::load(const QString &path, QString &error)
{
    if (!QFile::exists(path)) {
        error = QStringLiteral("找不到来电显示库：") + path;
        return nullptr;
    }
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = QString::fromLocal8Bit(dlerror());
        return nullptr;
    }
    std::unique_ptr<TelephoneLibrary> lib(new TelephoneLibrary);
    lib->m_handle = handle;
    auto symbol = [&](const char *name) -> void * {
        void *p = dlsym(handle, name);
        if (!p && error.isEmpty())
            error = QStringLiteral("来电显示库缺少函数 %1：%2").arg(QLatin1String(name), path);
        return p;
    };
    error.clear();
    lib->m_init = reinterpret_cast<int (*)()>(symbol("SW_Init"));
    lib->m_setType = reinterpret_cast<int (*)(unsigned)>(symbol("SW_SetType"));
    lib->m_getCount = reinterpret_cast<int (*)()>(symbol("SW_GetCount"));
    lib->m_receive = reinterpret_cast<int (*)(unsigned, char16_t *)>(symbol("SW_ReceiveCID"));
    if (!error.isEmpty())
        return nullptr;   // the destructor closes the handle
    return lib;
}

TelephoneLibrary::~TelephoneLibrary()
{
    if (m_handle)
        dlclose(m_handle);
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
