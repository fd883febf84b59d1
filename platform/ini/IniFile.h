#pragma once
// INI files with the semantics the stored files rely on (the Windows profile API):
// sections and keys compared without regard to case, values trimmed, a default for every
// read, integers and Booleans written as "1"/"0" and read the Windows way. Written back as
// UTF-8; a file from the old program in GBK is read correctly.

#include <QString>
#include <QStringList>
#include <memory>

class IniFile
{
public:
    explicit IniFile(const QString &path);   // reads the file if it exists
    ~IniFile();
    IniFile(const IniFile &) = delete;
    IniFile &operator=(const IniFile &) = delete;

    QString fileName() const;

    QString readString(const QString &section, const QString &key, const QString &def = QString()) const;
    // Leading digits (with sign) as Windows GetPrivateProfileInt; "0x" hex too; def when none.
    int readInteger(const QString &section, const QString &key, int def = 0) const;
    // "0" is false, any other integer true; text that is not a number gives def.
    bool readBool(const QString &section, const QString &key, bool def = false) const;
    double readFloat(const QString &section, const QString &key, double def = 0) const;

    // Each write goes to the file at once (as WritePrivateProfileString does); returns false
    // when the file cannot be written.
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    bool writeBool(const QString &section, const QString &key, bool value);
    bool writeFloat(const QString &section, const QString &key, double value);

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;
    bool eraseSection(const QString &section);
    bool deleteKey(const QString &section, const QString &key);

    // Writes the file now (writes are immediate already; kept for callers that batch).
    bool save();
    // Restrict the file to its owner (settings that hold a secret).
    void setPrivate(bool on);

    // Folder of the running program: the files shipped with it (libraries, receipt
    // templates, the manual, the companion server).
    static QString programDir();
    // programDir() + "/" + name.
    static QString besideProgram(const QString &name);

    // Folder of the shop's own files (settings, grid layouts, photos, the server's
    // database): $QZORIN_DATA when set, else "Qzorin_Member" in the user's data folder
    // (~/.local/share/Qzorin_Member). Outside the program's folder, so that a new build or
    // install keeps them. Made on first use, readable by its owner only.
    static QString dataDir();
    // dataDir() + "/" + name.
    static QString inDataDir(const QString &name);

private:
    struct Data;
    std::unique_ptr<Data> d;
};
