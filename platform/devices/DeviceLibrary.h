#pragma once
// A vendor's device library (the caller-ID box, the SMS gateway, the card reader, the payment
// terminal, the pole display): a shared library with C functions, looked up by name.
//
// The caller finds the file (beside the program or in the shop's own folder) and names the
// library for the reasons. A missing file, a file that does not load or a function it lacks
// leaves the library unusable, with a reason that names the file or the function; the
// functions already bound are then not to be called. The library is unloaded with this
// object, so whoever calls its functions keeps it.

#include <QString>

class DeviceLibrary
{
public:
    // Loads the file at `path`; `what` names the library in the reasons, e.g. "来电显示库".
    DeviceLibrary(const QString &path, const QString &what);
    ~DeviceLibrary();
    DeviceLibrary(const DeviceLibrary &) = delete;
    DeviceLibrary &operator=(const DeviceLibrary &) = delete;

    // Looks up the function `name` into `fn`, null when it is missing. The ABI (argument and
    // result types) is the caller's to get right: the library only knows names.
    template <typename R, typename... A>
    void bind(const char *name, R (*&fn)(A...))
    {
        fn = reinterpret_cast<R (*)(A...)>(symbol(name));
    }

    // The file loaded and every function bound so far is there.
    bool isUsable() const { return m_error.isEmpty(); }
    // Why not (empty while usable): the first thing that went wrong.
    QString errorString() const { return m_error; }

private:
    using Function = void (*)();
    Function symbol(const char *name);

    QString m_path;
    QString m_what;
    void *m_handle = nullptr;
    QString m_error;
};
