/*
 * Reads and edits INI files the way the profile calls do: the file is held as a list of lines,
 * each parsed as a section, an entry or other text, and names are matched without case. Each call
 * locks the mutex in Data and first reads the file again when its stamp (existence, size, change
 * time, inode) differs from the last one seen. Writes change a copy of the lines and store it
 * through QSaveFile; only after a successful store do the lines and the stamp in memory follow.
 * Values read as text, as integers the profile way, or as floats through TextFormat.
 */
#include "platform/ini/IniFile.h"
#include "platform/text/Gbk.h"
#include "platform/text/TextFormat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include <algorithm>
#include <limits>

namespace {

// One line of the file as it was read (or written), kept verbatim so that comments,
// blank lines and unknown lines survive a write.
struct Line
{
    enum Kind { Other, Section, Entry };
    Kind kind = Other;
    QString text;
    QString name;   // section name or key, trimmed
    QString value;  // entry value, trimmed
};

// A blank line or one starting with ';' is Other; '[' with a ']' after it is a Section named by
// what lies between; a line with '=' after its first character is an Entry. " Tax = 5 " gives key
// "Tax" and value "5", while "=5" stays Other.
Line parseLine(const QString &text)
{
    Line line;
    line.text = text;
    const QString t = text.trimmed();
    if (t.startsWith(u';') || t.isEmpty())
        return line;
    if (t.startsWith(u'[')) {
        const qsizetype close = t.indexOf(u']');
        if (close > 0) {
            line.kind = Line::Section;
            line.name = t.mid(1, close - 1).trimmed();
        }
        // A '[' line without a closing ']' stays Other, and text after the ']' is ignored.
        return line;
    }
    const qsizetype eq = t.indexOf(u'=');
    if (eq > 0) {
        line.kind = Line::Entry;
        line.name = t.left(eq).trimmed();
        line.value = t.mid(eq + 1).trimmed();
    }
    return line;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A value in a matching pair of quotes is read without them, as the profile API does.
QString unquoted(const QString &v)
{
    // "'abc'" reads as abc, but a value opening with '"' and closing with '\'' keeps both marks.
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
}

// Letters count only in base 16, so a decimal read of "1f" stops after the 1.
int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (base == 16 && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (base == 16 && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// GetPrivateProfileInt: optional sign, then decimal digits or "0x" and hex digits, up to
// the first character that is not one; false when no digit is there.
bool leadingInteger(QStringView t, int *out)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
        negative = t[i] == u'-';
        ++i;
    }
    int base = 10;
    bool any = false;
    if (t.mid(i).startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        any = true; // "0x" alone still reads as 0
        i += 2;
    }
    // cap is INT_MAX + 1, so "-2147483648" reaches INT_MIN exactly and longer runs stop growing
    // instead of overflowing: "99999999999" caps and then clamps to INT_MAX.
    constexpr qint64 cap = qint64(std::numeric_limits<int>::max()) + 1;
    qint64 v = 0;
    for (; i < t.size(); ++i) {
        const int digit = digitValue(t[i], base);
        if (digit < 0)
            break;
        any = true;
        v = std::min(v * base + digit, cap);
    }
    // "abc" or a lone "-" holds no digit, so the caller falls back to its default.
    if (!any)
        return false;
    *out = int(std::clamp<qint64>(negative ? -v : v, std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
    return true;
}

// What identifies one version of the file: every atomic save makes a new file, so the inode
// changes even when the size and the millisecond of the change do not.
struct FileStamp
{
    bool exists = false;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    quint64 inode = 0;

    static FileStamp of(const QString &path)
    {
        FileStamp s;
#ifdef Q_OS_UNIX
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
            s.exists = true;
            s.size = st.st_size;
            // Nanoseconds from st_mtim; the other branch has millisecond precision and leaves
            // inode at 0.
            s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
            s.inode = st.st_ino;
        }
#else
        const QFileInfo info(path);
        if (info.exists()) {
            s.exists = true;
            s.size = info.size();
            s.modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
        }
#endif
        return s;
    }
    bool operator==(const FileStamp &) const = default;
};

// Rejects empty or whitespace-only names and any name holding a line break.
bool isSafeName(const QString &s)
{
    return !s.trimmed().isEmpty() && !s.contains(u'\n') && !s.contains(u'\r');
}

} // namespace

// The parsed lines together with what a store writes back: the BOM, the line ending, the private
// flag. The public calls lock mutex before using any of it.
struct IniFile::Data
{
    QString path;
    QList<Line> lines;
    bool bom = false;
    QString eol = QStringLiteral("\n");
    // When set, stores and setPrivate give the file owner-only read and write permissions.
    bool isPrivate = false;
    // What the file looked like when last read or written; a change by anyone else makes
    // the next call read it again, as every profile call reads the file.
    FileStamp stamp;
    mutable QMutex mutex;

    void refresh();
    void load();
    bool store(const QList<Line> &newLines);
    qsizetype findSection(const QString &section) const;
    qsizetype sectionEnd(qsizetype header) const;
    qsizetype findEntry(const QString &section, const QString &key) const;
};

void IniFile::Data::refresh()
{
    // A file deleted or created since the last look also differs, through exists.
    if (FileStamp::of(path) != stamp)
        load();
}

void IniFile::Data::load()
{
    lines.clear();
    bom = false;
    eol = QStringLiteral("\n");
    // Stamped before reading, so a missing or unreadable file still records what was seen and
    // leaves the list empty.
    stamp = FileStamp::of(path);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray bytes = file.readAll();

    QString text;
    // The BOM is remembered so that a store writes it back.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bom = true;
        text = QString::fromUtf8(bytes.mid(3));
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(QStringConverter::Utf16);   // reads and drops the byte order mark
        text = utf16.decode(bytes);
    } else if (Gbk::isValidUtf8(bytes)) {
        text = QString::fromUtf8(bytes);
    } else {
        text = Gbk::decode(bytes); // a file of the old program, in the system code page
    }

    // One CRLF anywhere makes every stored line end in CRLF.
    if (text.contains(QLatin1String("\r\n")))
        eol = QStringLiteral("\r\n");
    QStringList raw = text.split(u'\n');
    // The empty piece after a final newline is dropped, so storing adds no blank line at the end.
    if (!raw.isEmpty() && raw.back().isEmpty())
        raw.removeLast();
    for (QString &l : raw) {
        // CRLF lines keep no CR, so names and values never end in one.
        if (l.endsWith(u'\r'))
            l.chop(1);
        lines.append(parseLine(l));
    }
}

// Joins the lines with the file's line ending, encodes them as UTF-8 with the BOM when the file
// had one, and commits through QSaveFile. Only on success are the lines and a new stamp adopted;
// on failure memory keeps the old lines.
bool IniFile::Data::store(const QList<Line> &newLines)
{
    QString text;
    for (const Line &l : newLines)
        text += l.text + eol;
    QByteArray bytes = text.toUtf8();
    if (bom)
        bytes.prepend("\xEF\xBB\xBF");

    QSaveFile file(path);
    // A writable file in a folder we may not create files in is still written, in place.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (isPrivate)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size() || !file.commit())
        return false;

    lines = newLines;
    // Stamped after the commit so that this object's own write causes no reload on the next call.
    stamp = FileStamp::of(path);
    return true;
}

// Returns the first matching header only; entries under a later header of the same name are not
// found by findEntry.
qsizetype IniFile::Data::findSection(const QString &section) const
{
    const QString name = section.trimmed();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == Line::Section && sameName(lines[i].name, name))
            return i;
    }
    return -1;
}

// The index of the next header, or lines.size(); everything before it belongs to the section,
// blank and comment lines included.
qsizetype IniFile::Data::sectionEnd(qsizetype header) const
{
    qsizetype i = header + 1;
    while (i < lines.size() && lines[i].kind != Line::Section)
        ++i;
    return i;
}

qsizetype IniFile::Data::findEntry(const QString &section, const QString &key) const
{
    const qsizetype header = findSection(section);
    if (header < 0)
        return -1;
    const QString name = key.trimmed();
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        if (lines[i].kind == Line::Entry && sameName(lines[i].name, name))
            return i;
    }
    return -1;
}

// Reads the file at once; a missing file gives an empty list until something is stored.
IniFile::IniFile(const QString &path) : d(std::make_unique<Data>())
{
    d->path = path;
    d->load();
}

IniFile::~IniFile() = default;

QString IniFile::fileName() const
{
    return d->path;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    QMutexLocker lock(&d->mutex);
    d->refresh();
    const qsizetype i = d->findEntry(section, key);
    // A missing key gives def; a present one, even with an empty value, gives its value with one
    // pair of matching quotes removed.
    return i < 0 ? def : unquoted(d->lines[i].value);
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    int v = 0;
    // "12abc" reads as 12, "0x1F" as 31, and "abc" or a missing key as def.
    return leadingInteger(readString(section, key), &v) ? v : def;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    int v = 0;
    // Any nonzero integer is true; a value without digits, such as "yes", gives def.
    return leadingInteger(readString(section, key), &v) ? v != 0 : def;
}

double IniFile::readFloat(const QString &section, const QString &key, double def) const
{
    return TextFormat::strToFloatDef(readString(section, key), def);
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // A line break, a '=' in the key or a ']' in the section would make a different file
    // than the one asked for.
    if (!isSafeName(section) || section.contains(u']') || !isSafeName(key) || key.contains(u'=')
        || value.contains(u'\n') || value.contains(u'\r'))
        return false;

    QMutexLocker lock(&d->mutex);
    d->refresh();
    // Works on a copy, so a failed store leaves the loaded lines as they were.
    QList<Line> lines = d->lines;
    const qsizetype entry = d->findEntry(section, key);
    if (entry >= 0) {
        // Keeps the key's spelling from the file and rebuilds the whole line, so its old spacing
        // is not kept.
        lines[entry] = parseLine(lines[entry].name + u'=' + value);
    } else {
        const Line line = parseLine(key.trimmed() + u'=' + value);
        const qsizetype header = d->findSection(section);
        if (header < 0) {
            // A new section goes at the end of the file, followed by its entry.
            lines.append(parseLine(u'[' + section.trimmed() + u']'));
            lines.append(line);
        } else {
            // After the section's last entry or comment, before the blank lines that part it
            // from the next one.
            qsizetype at = d->sectionEnd(header);
            // With the header at 0, entries at 1 and 2, a blank line at 3 and the next header at
            // 4, sectionEnd gives 4, this steps back to 3, and the entry goes in at 3.
            while (at > header + 1 && lines[at - 1].text.trimmed().isEmpty())
                --at;
            lines.insert(at, line);
        }
    }
    return d->store(lines);
}

bool IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::writeFloat(const QString &section, const QString &key, double value)
{
    return writeString(section, key, TextFormat::floatToStr(value));
}

bool IniFile::sectionExists(const QString &section) const
{
    QMutexLocker lock(&d->mutex);
    d->refresh();
    return d->findSection(section) >= 0;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    QMutexLocker lock(&d->mutex);
    d->refresh();
    return d->findEntry(section, key) >= 0;
}

QStringList IniFile::sections() const
{
    QMutexLocker lock(&d->mutex);
    d->refresh();
    QStringList names;
    for (const Line &l : d->lines) {
        // A section name that appears twice is listed once, as spelled at its first appearance.
        if (l.kind == Line::Section && !names.contains(l.name, Qt::CaseInsensitive))
            names.append(l.name);
    }
    return names;
}

QStringList IniFile::keys(const QString &section) const
{
    QMutexLocker lock(&d->mutex);
    d->refresh();
    QStringList names;
    const qsizetype header = d->findSection(section);
    if (header < 0)
        return names;
    const qsizetype end = d->sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const Line &l = d->lines[i];
        // Only the first section of that name is searched, and a repeated key is listed once.
        if (l.kind == Line::Entry && !names.contains(l.name, Qt::CaseInsensitive))
            names.append(l.name);
    }
    return names;
}

bool IniFile::eraseSection(const QString &section)
{
    QMutexLocker lock(&d->mutex);
    d->refresh();
    // Erasing a section that does not exist succeeds without writing.
    if (d->findSection(section) < 0)
        return true;
    QList<Line> lines;
    bool inErased = false;
    for (const Line &l : d->lines) {
        // Every section of that name goes, each from its header up to the next header.
        if (l.kind == Line::Section)
            inErased = sameName(l.name, section.trimmed());
        if (!inErased)
            lines.append(l);
    }
    return d->store(lines);
}

bool IniFile::deleteKey(const QString &section, const QString &key)
{
    QMutexLocker lock(&d->mutex);
    d->refresh();
    const qsizetype header = d->findSection(section);
    // A missing key succeeds without writing; when the key is found its section exists, so header
    // is a valid index.
    if (d->findEntry(section, key) < 0)
        return true;
    // Later duplicates go too, so the key is gone rather than replaced by its next copy.
    QList<Line> lines = d->lines;
    const qsizetype end = d->sectionEnd(header);
    // Walks backwards so that removeAt does not shift the lines still to visit.
    for (qsizetype i = end - 1; i > header; --i) {
        if (lines[i].kind == Line::Entry && sameName(lines[i].name, key.trimmed()))
            lines.removeAt(i);
    }
    return d->store(lines);
}

bool IniFile::save()
{
    QMutexLocker lock(&d->mutex);
    d->refresh();
    // Writes the current lines back with the file's line ending, as UTF-8.
    return d->store(d->lines);
}

void IniFile::setPrivate(bool on)
{
    QMutexLocker lock(&d->mutex);
    d->isPrivate = on;
    // Only a file that exists now is changed here; later stores apply the same permissions to what
    // they write.
    if (on && QFileInfo::exists(d->path))
        QFile::setPermissions(d->path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString IniFile::programDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without an application object the folder comes from the /proc/self/exe link, which Linux
    // provides.
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

QString IniFile::besideProgram(const QString &name)
{
    return programDir() + u'/' + name;
}

QString IniFile::dataDir()
{
    const QString named = qEnvironmentVariable("QZORIN_DATA");
    // QZORIN_DATA, when set, names the data folder, made absolute; otherwise it is Qzorin_Member
    // under the generic data location.
    const QString dir = named.isEmpty()
                            ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                  + QStringLiteral("/Qzorin_Member")
                            : QDir(named).absolutePath();
    // Only a folder created here is made owner-only; an existing folder keeps its permissions.
    if (!QFileInfo::exists(dir) && QDir().mkpath(dir))
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

QString IniFile::inDataDir(const QString &name)
{
    return dataDir() + u'/' + name;
}
