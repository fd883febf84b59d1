/*
 * Google Test cases pin down how IniFile reads and writes ini text: names matched without case,
 * trimmed values, Windows-style numbers and bools, and the first duplicate winning. They also
 * cover writes that reach disk at once while keeping comments, line ends, malformed lines and a
 * UTF-8 BOM, old GBK files rewritten as UTF-8, refused writes that leave the file untouched, and
 * owner-only permissions. Each fixture test gets a fresh QTemporaryDir, so whatever writeRaw or
 * copyFixture puts there is gone after the test. Two further tests check the program and data
 * folder helpers, the second by setting and then restoring QZORIN_DATA and XDG_DATA_HOME around
 * its calls.
 */
#include "platform/ini/IniFile.h"
#include "platform/text/Gbk.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <climits>

namespace {

class IniFileTest : public ::testing::Test
{
protected:
    // Only joins the name onto the temporary folder; nothing is created, so a test can point
    // IniFile at a file that does not exist yet.
    QString path(const QString &name = QStringLiteral("test.ini")) const { return m_dir.filePath(name); }

    // Writes the bytes verbatim so a test controls line ends, quotes and encoding exactly; the
    // QFile closes when it leaves scope, so the bytes are on disk before IniFile opens the path.
    QString writeRaw(const QByteArray &bytes, const QString &name = QStringLiteral("test.ini")) const
    {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path(name);
    }

    // Fixtures come from QZORIN_TEST_DATA/ini/ under the same name; the copy is made owner
    // read-write so later writes through IniFile are not refused by rights carried over from the
    // source.
    QString copyFixture(const QString &fixture) const
    {
        const QString target = path(fixture);
        EXPECT_TRUE(QFile::copy(QStringLiteral(QZORIN_TEST_DATA "/ini/") + fixture, target));
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return target;
    }

    // A missing file yields "<missing>" rather than empty bytes, so a comparison against expected
    // content fails visibly instead of passing by accident.
    static QByteArray readRaw(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir m_dir;
};

TEST_F(IniFileTest, NamesIgnoreCaseAndValuesAreTrimmed)
{
    // Only a pair of matching quotes is stripped, and spaces inside them stay; a lone opening
    // quote on "half" is kept as part of the value.
    IniFile ini(writeRaw("[Printer]\n  Printer_Name =  POS58  \nquoted=\"  a b \"\nsingle='x'\nhalf=\"x\n"));
    EXPECT_EQ(ini.readString("printer", "PRINTER_NAME"), "POS58");
    // Spaces around the asked-for section and key names are trimmed as well as case being ignored.
    EXPECT_EQ(ini.readString(" PRINTER ", " printer_name "), "POS58");
    EXPECT_TRUE(ini.sectionExists("PRINTER"));
    EXPECT_TRUE(ini.valueExists("printer", "printer_name"));
    EXPECT_EQ(ini.readString("printer", "quoted"), "  a b ");
    EXPECT_EQ(ini.readString("printer", "single"), "x");
    EXPECT_EQ(ini.readString("printer", "half"), "\"x");
}

TEST_F(IniFileTest, MissingFileReadsDefaultsAndIsNotCreated)
{
    IniFile ini(path());
    EXPECT_EQ(ini.fileName(), path());
    EXPECT_EQ(ini.readString("user", "server", "127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(ini.readInteger("printer", "blankline", 8), 8);
    EXPECT_TRUE(ini.readBool("F_xp", "qx", true));
    EXPECT_EQ(ini.readFloat("a", "b", 2.5), 2.5);
    EXPECT_FALSE(ini.sectionExists("user"));
    EXPECT_TRUE(ini.sections().isEmpty());
    // Reading with defaults must never create the file.
    EXPECT_FALSE(QFileInfo::exists(path()));
}

TEST_F(IniFileTest, FirstOfDuplicateKeysAndSectionsWins)
{
    IniFile ini(copyFixture("malformed.ini"));
    EXPECT_EQ(ini.readString("ok", "k"), "v");
    // The second [ok] header is ignored whole, so its extra key is invisible even though no
    // earlier key has that name.
    EXPECT_EQ(ini.readString("ok", "n", "none"), "none");   // only in the second [ok]
    EXPECT_EQ(ini.sections(), QStringList{"ok"});
    EXPECT_EQ(ini.keys("OK"), QStringList{"k"});
    // Nothing before the first section, no unclosed header, no line without '='.
    EXPECT_FALSE(ini.sectionExists("unclosed"));
    EXPECT_EQ(ini.readString("", "orphan", "none"), "none");
    EXPECT_FALSE(ini.valueExists("ok", "no equals sign"));
}

TEST_F(IniFileTest, ReadsIntegersTheWindowsWay)
{
    IniFile ini(writeRaw("[n]\nplain=12\nneg=-5\nplus=+3\ntail=12abc\nhex=0x1F\nhexonly=0x\n"
                         "text=abc\nempty=\nbig=99999999999\nsmall=-99999999999\nspaced=- 4\n"));
    // Parsing stops at the first non-digit, so "12abc" gives 12; "0x" alone gives 0, not the
    // default; out-of-range values clamp to INT_MAX or INT_MIN; a sign parted from its digit, as
    // in "- 4", falls back to 77.
    struct Case { const char *key; int value; } cases[] = {
        {"plain", 12}, {"neg", -5}, {"plus", 3}, {"tail", 12}, {"hex", 31}, {"hexonly", 0},
        {"text", 77}, {"empty", 77}, {"missing", 77}, {"big", INT_MAX}, {"small", INT_MIN},
        {"spaced", 77},
    };
    // Streaming the key names the failing case in the test output.
    for (const Case &c : cases)
        EXPECT_EQ(ini.readInteger("n", c.key, 77), c.value) << c.key;
}

TEST_F(IniFileTest, ReadsBoolsAndFloats)
{
    IniFile ini(writeRaw("[b]\nzero=0\none=1\nminus=-1\ntwo=2\nword=true\nempty=\nf=1.25\nbadf=1,25\n"));
    // Any nonzero integer reads as true, while non-numeric text such as "true" is not a number at
    // all and so returns whichever default was passed.
    struct Case { const char *key; bool whenDefFalse, whenDefTrue; } cases[] = {
        {"zero", false, false}, {"one", true, true}, {"minus", true, true}, {"two", true, true},
        {"word", false, true}, {"empty", false, true}, {"missing", false, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ini.readBool("b", c.key, false), c.whenDefFalse) << c.key;
        EXPECT_EQ(ini.readBool("b", c.key, true), c.whenDefTrue) << c.key;
    }
    EXPECT_EQ(ini.readFloat("b", "f"), 1.25);
    // A comma is not taken as a decimal point, so "1,25" gives the default.
    EXPECT_EQ(ini.readFloat("b", "badf", -1), -1);
}

TEST_F(IniFileTest, NewFileIsUtf8WithoutBomAndWrittenAtOnce)
{
    IniFile ini(path());
    ASSERT_TRUE(ini.writeString("printer", "C1_name", QStringLiteral("霁岚松会员店")));
    ASSERT_TRUE(ini.writeBool("printer", "qydyj_YN", true));
    ASSERT_TRUE(ini.writeBool("F_xp", "qx", false));
    ASSERT_TRUE(ini.writeInteger("printer", "p_sl", -2));
    // The sum is 0.30000000000000004 in double arithmetic yet is expected on disk as "0.3", so
    // float writes use the shortest text that reads back to the same value.
    ASSERT_TRUE(ini.writeFloat("printer", "rate", 0.1 + 0.2));
    // A new file has no BOM, uses "\n", lists sections in first-write order and stores bools as 1
    // and 0.
    EXPECT_EQ(readRaw(path()), QStringLiteral("[printer]\nC1_name=霁岚松会员店\nqydyj_YN=1\np_sl=-2\nrate=0.3\n"
                                              "[F_xp]\nqx=0\n").toUtf8());

    // Another reader sees every write at once, and this one sees the other's writes.
    IniFile other(path());
    EXPECT_EQ(other.readString("PRINTER", "c1_name"), QStringLiteral("霁岚松会员店"));
    EXPECT_EQ(other.readInteger("printer", "p_sl"), -2);
    // The trailing space in "3 " is trimmed on read, and ini, opened earlier, still sees 3, so
    // reads go to the current file rather than a copy cached at construction.
    ASSERT_TRUE(other.writeString("printer", "p_sl", "3 "));
    EXPECT_EQ(ini.readInteger("printer", "p_sl"), 3);
    ASSERT_TRUE(ini.writeString("printer", "C2_name", "x"));
    // ini's later write kept the other object's value, so each write merges into what is on disk
    // instead of saving a stale snapshot.
    EXPECT_EQ(IniFile(path()).readString("printer", "p_sl"), "3"); // the other's write survived
}

TEST_F(IniFileTest, WritesKeepCommentsOrderAndLineEnds)
{
    const QString file = writeRaw("; settings\r\n[user]\r\nServer = 10.0.0.1\r\n; the port\r\nport=8020\r\n\r\n"
                                  "[SMS]\r\nsend=1\r\n");
    IniFile ini(file);
    // The key keeps its stored spelling "Server" and the spaces around '=' are dropped when its
    // line is rewritten.
    ASSERT_TRUE(ini.writeString("USER", "server", "10.0.0.2"));     // replaced in place
    // The new key lands after port and before the blank line that ends the section, with the
    // file's "\r\n" ends.
    ASSERT_TRUE(ini.writeString("user", "edition", "7"));           // after the section's last line
    ASSERT_TRUE(ini.writeString("Pt_Face", "open", "0"));           // a new section at the end
    EXPECT_EQ(readRaw(file), QByteArray("; settings\r\n[user]\r\nServer=10.0.0.2\r\n; the port\r\nport=8020\r\n"
                                        "edition=7\r\n\r\n[SMS]\r\nsend=1\r\n[Pt_Face]\r\nopen=0\r\n"));
    EXPECT_EQ(ini.sections(), (QStringList{"user", "SMS", "Pt_Face"}));
    EXPECT_EQ(ini.keys("user"), (QStringList{"Server", "port", "edition"}));
}

TEST_F(IniFileTest, ReadsOldGbkFileAndWritesItBackAsUtf8)
{
    const QString file = copyFixture("old_gbk.ini");
    IniFile ini(file);
    EXPECT_EQ(ini.readString("printer", "C1_name"), QStringLiteral("霁岚松会员店"));
    EXPECT_EQ(ini.readInteger("printer", "p_sl"), 2);
    EXPECT_FALSE(ini.readBool("F_xp", "qx", true));

    ASSERT_TRUE(ini.writeString("printer", "C2_name", QStringLiteral("欢迎光临")));
    const QByteArray bytes = readRaw(file);
    // The whole file is re-encoded, including the GBK comment line, while its CRLF ends and line
    // order stay.
    EXPECT_TRUE(Gbk::isValidUtf8(bytes));
    EXPECT_EQ(QString::fromUtf8(bytes),
              QStringLiteral("; 旧版程序保存的设置\r\n[printer]\r\nC1_name=霁岚松会员店\r\nprinter_name=POS58\r\n"
                             "p_sl=2\r\nC2_name=欢迎光临\r\n\r\n[F_xp]\r\nqx=0\r\n"));
    EXPECT_EQ(IniFile(file).readString("printer", "C1_name"), QStringLiteral("霁岚松会员店"));
}

TEST_F(IniFileTest, Utf8BomIsReadAndKept)
{
    const QString file = copyFixture("bom_utf8.ini");
    IniFile ini(file);
    EXPECT_EQ(ini.sections(), QStringList{"user"});
    EXPECT_EQ(ini.readString("user", "server"), "127.0.0.1");
    EXPECT_EQ(ini.readString("user", QStringLiteral("名称")), QStringLiteral("总店"));
    ASSERT_TRUE(ini.writeString("user", "edition", "7"));
    // The BOM and the file's "\n" ends both survive a write.
    EXPECT_TRUE(readRaw(file).startsWith("\xEF\xBB\xBF[user]\n"));
}

TEST_F(IniFileTest, MalformedLinesSurviveAWrite)
{
    const QString file = copyFixture("malformed.ini");
    IniFile ini(file);
    ASSERT_TRUE(ini.writeString("ok", "k", "w"));
    const QString text = QString::fromUtf8(readRaw(file));
    // Each of these lines must come back byte for byte, including the ignored second [ ok ]
    // section and lines the reader skips.
    for (const char *kept : {"[unclosed\n", "orphan=before any section\n", "=no key\n", "no equals sign\n",
                             "k=w\n", "  ; indented comment=1\n", "[ ok ]\nk=second section\nn=1\n"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(kept))) << kept;
    EXPECT_EQ(IniFile(file).readString("ok", "k"), "w");
}

TEST_F(IniFileTest, RefusedWritesChangeNothing)
{
    // A folder that is a regular file cannot hold the ini file, not even for root.
    writeRaw("not a folder", "plain");
    // The parent path is a regular file, so no folder can be made for sub.ini and every write has
    // to fail.
    IniFile nowhere(path("plain") + "/sub.ini");
    EXPECT_FALSE(nowhere.writeString("user", "server", "x"));
    EXPECT_FALSE(nowhere.writeBool("user", "flag", true));
    // save reports the failure too, and afterwards nothing reads as written.
    EXPECT_FALSE(nowhere.save());
    EXPECT_EQ(nowhere.readString("user", "server", "def"), "def");
    EXPECT_FALSE(nowhere.sectionExists("user"));

    const QByteArray before("[user]\nserver=a\n");
    IniFile ini(writeRaw(before));
    // Values with line breaks, keys that are blank or hold '=', and section names that are empty
    // or hold ']' are refused, since each would change how the file parses.
    EXPECT_FALSE(ini.writeString("user", "server", "two\nlines"));
    EXPECT_FALSE(ini.writeString("user", "a=b", "x"));
    EXPECT_FALSE(ini.writeString("user", " ", "x"));
    EXPECT_FALSE(ini.writeString("us]er", "k", "x"));
    EXPECT_FALSE(ini.writeString("", "k", "x"));
    // A refused write leaves the file exactly as it was.
    EXPECT_EQ(readRaw(path()), before);
    EXPECT_EQ(ini.readString("user", "server"), "a");
}

TEST_F(IniFileTest, EraseSectionAndDeleteKey)
{
    const QString file = writeRaw("[a]\nx=1\ny=2\nX=3\n[b]\nz=1\n[A]\nw=4\n");
    IniFile ini(file);
    // Matching ignores case, so X=3 and the later [A] section go too; the final file content
    // confirms that nothing of either a section is left.
    ASSERT_TRUE(ini.deleteKey("A", "x"));
    EXPECT_FALSE(ini.valueExists("a", "x"));   // its duplicate went too
    EXPECT_EQ(ini.readString("a", "y"), "2");
    // Deleting a key or section that is not there still reports success.
    EXPECT_TRUE(ini.deleteKey("a", "missing"));
    EXPECT_TRUE(ini.deleteKey("missing", "x"));

    ASSERT_TRUE(ini.eraseSection("a"));
    EXPECT_FALSE(ini.sectionExists("a"));
    EXPECT_TRUE(ini.eraseSection("never there"));
    EXPECT_EQ(readRaw(file), QByteArray("[b]\nz=1\n"));
}

TEST_F(IniFileTest, PrivateFileIsOwnerOnly)
{
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // The User bits report the current process's own access and would blur the check, so they are
    // masked out and only owner, group and other bits are compared.
    const auto mode = [](const QString &f) {
        return QFileInfo(f).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    };
    IniFile fresh(path("fresh.ini"));
    // Set before the first write, so the file is created owner-only.
    fresh.setPrivate(true);
    ASSERT_TRUE(fresh.writeString("VqPay", "key", "secret"));
    EXPECT_EQ(mode(path("fresh.ini")), ownerOnly);
    ASSERT_TRUE(fresh.writeString("VqPay", "key", "secret2"));   // a rewrite keeps it private
    EXPECT_EQ(mode(path("fresh.ini")), ownerOnly);

    const QString shared = writeRaw("[a]\nk=1\n", "shared.ini");
    QFile::setPermissions(shared, ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    IniFile existing(shared);
    // On an existing file, setPrivate tightens the rights right away, without needing a write.
    existing.setPrivate(true);
    EXPECT_EQ(mode(shared), ownerOnly);
}

TEST(IniFileProgramDir, IsTheFolderOfTheRunningProgram)
{
    // Uses Linux's /proc link to the running binary as the reference folder.
    const QString exeDir = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    // Canonical paths let a symlinked or relative program path still compare equal.
    EXPECT_EQ(QFileInfo(IniFile::programDir()).canonicalFilePath(), QFileInfo(exeDir).canonicalFilePath());
    EXPECT_EQ(IniFile::besideProgram("Grid.ini"), IniFile::programDir() + "/Grid.ini");
}

// The shop's folder: the one named by QZORIN_DATA, else the user's data folder; never the
// program's, and made owner-only when it is new.
TEST(IniFileDataDir, IsNamedOrTheUsersOwnAndIsMadeOwnerOnly)
{
    // Saved so the process environment can be restored for later tests.
    const QByteArray savedData = qgetenv("QZORIN_DATA"), savedHome = qgetenv("XDG_DATA_HOME");
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Folders need the execute bit to be entered, so owner-only here includes ExeOwner.
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const auto mode = [](const QString &f) {
        return QFileInfo(f).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    };

    const QString named = root.filePath("shop/data");
    qputenv("QZORIN_DATA", named.toLocal8Bit());
    // dataDir creates the named folder, including missing parents, before returning it.
    EXPECT_EQ(IniFile::dataDir(), named);
    EXPECT_TRUE(QFileInfo(named).isDir());
    EXPECT_EQ(mode(named), ownerOnly);
    EXPECT_EQ(IniFile::inDataDir("SysSetup.ini"), named + "/SysSetup.ini");

    qunsetenv("QZORIN_DATA");
    qputenv("XDG_DATA_HOME", root.filePath("home-data").toLocal8Bit());
    // With QZORIN_DATA unset, the folder is Qzorin_Member under XDG_DATA_HOME.
    const QString fallback = root.filePath("home-data/Qzorin_Member");
    EXPECT_EQ(IniFile::dataDir(), fallback);
    EXPECT_TRUE(QFileInfo(fallback).isDir());
    EXPECT_NE(QFileInfo(IniFile::dataDir()).canonicalFilePath(), QFileInfo(IniFile::programDir()).canonicalFilePath());

    // A folder that exists keeps the rights its owner gave it.
    QFile::setPermissions(fallback, ownerOnly | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    // Called again only for its side effect, to show an existing folder's rights are left alone.
    IniFile::dataDir();
    EXPECT_EQ(mode(fallback), ownerOnly | QFileDevice::ReadGroup | QFileDevice::ExeGroup);

    qputenv("QZORIN_DATA", savedData);
    // An unset variable must be unset again rather than set to empty, since the two are treated
    // differently.
    if (savedHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", savedHome);
}

} // namespace
