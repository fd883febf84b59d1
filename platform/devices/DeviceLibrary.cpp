#include "platform/devices/DeviceLibrary.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

DeviceLibrary::DeviceLibrary(const QString &path, const QString &what) : m_path(path), m_what(what)
{
    if (!QFileInfo::exists(path)) {
        m_error = QStringLiteral("找不到%1：%2").arg(what, path);
        return;
    }
    // dlopen and not QLibrary: QLibrary objects on one file share one handle, and an unload
    // by one of them leaves the others unable to unload it, so the file stays loaded for good.
    // dlopen counts each open. RTLD_NOW: a symbol the library needs from elsewhere and lacks
    // refuses it here, not at its first call. A name with a slash is opened as it stands.
    const QString file = QFileInfo(path).absoluteFilePath();
    m_handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        m_error = QStringLiteral("无法加载%1：%2").arg(what, QString::fromLocal8Bit(dlerror()));
}

DeviceLibrary::~DeviceLibrary()
{
    if (m_handle)
        dlclose(m_handle);
}

DeviceLibrary::Function DeviceLibrary::symbol(const char *name)
{
    if (!m_handle)
        return nullptr;
    void *p = dlsym(m_handle, name);
    if (!p && m_error.isEmpty())
        m_error = QStringLiteral("%1缺少函数 %2：%3").arg(m_what, QLatin1String(name), m_path);
    return reinterpret_cast<Function>(p);
}
