// The receipt settings window on the offscreen platform and its plain rules.

#include "Session.h"

#include "core/logic/session/U_Public.h"
#include "core/ui/pposxp.h"
#include "platform/ini/IniFile.h"
#include "platform/report/ReportDesigner.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// gtest prints QString values in failed expectations through this, as quoted text.
static void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Every setting below is read and written in this ini section.
const QString Printer = QStringLiteral("printer");

// Each test uses a fresh temporary program and data folder. The printer list and the report
// designer are replaced by hooks, so nothing depends on installed printers or opens a modal
// window.
class Posxp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetProgramFolder(dir.path());
        SetDataFolder(dir.path());
        // SetPrinterSource hands back the source it replaces, which TearDown puts back.
        previousPrinters = TFposxp::SetPrinterSource([] {
            return QStringList{QStringLiteral("POS58"), QStringLiteral("Office on server1"), QStringLiteral("Monitor")};
        });
        // The runner records the designer's path and band count and returns Rejected without
        // showing anything. A dialog of another type is marked by the text "<not a designer>" and
        // a band count of -1.
        previousRunner = TFposxp::SetDesignerRunner([this](QDialog &d) {
            auto *designer = dynamic_cast<ReportDesigner *>(&d);
            designerPath = designer ? designer->path() : QStringLiteral("<not a designer>");
            designerBands = designer ? int(designer->reportTemplate().bands.size()) : -1;
            return int(QDialog::Rejected);
        });
    }
    void TearDown() override
    {
        TFposxp::SetPrinterSource(previousPrinters);
        TFposxp::SetDesignerRunner(previousRunner);
        SetProgramFolder(QString());
        SetDataFolder(QString());
    }

    // Sys_Setup.ini sits in the program folder.
    QString iniPath() const { return ProgramFile(QStringLiteral("Sys_Setup.ini")); }
    template <typename T>
    T *child(TFposxp &w, const char *name)
    {
        T *c = w.findChild<T *>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    QByteArray iniBytes() const
    {
        // A missing file gives empty bytes. Comparing bytes before and after shows whether
        // anything was written.
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Each test gets its own folder.
    QTemporaryDir dir;
    MessageRecorder messages;
    TFposxp::PrinterSource previousPrinters;
    TFposxp::DialogRunner previousRunner;
    QString designerPath;
    int designerBands = -1;
};

} // namespace

// Only " on " with a space on both sides cuts the name, at its first occurrence: "a on b on c"
// keeps "b on c". "Epson_on_lan" and "Moon on" have no such separator and are kept whole.
TEST(PosxpRules, PrinterNameIsCutOnlyAfterSpacedOn)
{
    const struct
    {
        const char *listed;
        const char *saved;
    } cases[] = {
        {"Office on server1", "server1"},
        {"Monitor", "Monitor"},
        {"Epson_on_lan", "Epson_on_lan"},
        {"Moon on", "Moon on"},
        {"a on b on c", "b on c"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PrinterNameToSave(QLatin1String(c.listed)), QLatin1String(c.saved)) << c.listed;
}

TEST(PosxpRules, ModeLayouts)
{
    // Mode 1 shows the printer list and the content group, enables the width list and hides the
    // design link. Mode 0 does the opposite and uses a shorter window.
    const PosxpLayout pos = LayoutForMode(1);
    EXPECT_EQ(pos.printerLabel, QStringLiteral("选择打印机："));
    EXPECT_TRUE(pos.printerListVisible && pos.contentGroupVisible && pos.widthListEnabled);
    EXPECT_FALSE(pos.designLinkVisible);
    EXPECT_EQ(pos.windowHeight, 600);
    EXPECT_EQ(pos.buttonsTop, 531);
    const PosxpLayout normal = LayoutForMode(0);
    EXPECT_EQ(normal.printerLabel, QStringLiteral("自设计小票样式，只支持普通打印机"));
    EXPECT_FALSE(normal.printerListVisible || normal.contentGroupVisible || normal.widthListEnabled);
    EXPECT_TRUE(normal.designLinkVisible);
    EXPECT_EQ(normal.windowHeight, 200);
    EXPECT_EQ(normal.buttonsTop, 129);
}

TEST(PosxpRules, CopiesAndBlankLinesMustBeWholeNumbers)
{
    using Field = PrintSettingsCheck::Field;
    // Copies must be a whole number from 1 to 99, and blank lines from 0 to 99. Surrounding spaces
    // are trimmed, so " 2 " passes, while "0" copies and "100" blank lines are refused.
    const struct
    {
        const char *copies;
        const char *blank;
        Field focus;
    } cases[] = {
        {"1", "8", Field::None},   {" 2 ", "0", Field::None}, {"abc", "8", Field::Copies},
        {"", "8", Field::Copies},  {"0", "8", Field::Copies}, {"1.5", "8", Field::Copies},
        {"1", "x", Field::BlankLines}, {"1", "-1", Field::BlankLines}, {"1", "100", Field::BlankLines},
    };
    for (const auto &c : cases) {
        PrintSettings s;
        s.copies = QLatin1String(c.copies);
        s.blankLines = QLatin1String(c.blank);
        EXPECT_EQ(CheckPrintSettings(s).focus, c.focus) << c.copies << "/" << c.blank;
    }
    PrintSettings s;
    // A logo file of only spaces counts as missing. It is reported before the bad copies count,
    // since the picture checks run first.
    s.logo = true;
    s.logoFile = QStringLiteral("  ");
    s.copies = QStringLiteral("x");
    EXPECT_EQ(CheckPrintSettings(s).focus, Field::LogoFile) << "the picture checks come first";
    EXPECT_EQ(CheckPrintSettings(s).message, QStringLiteral("请选择要打印的图片！"));
    s.logo = false;
    // With the logo off and the QR code on, the QR picture is the missing one.
    s.qrCode = true;
    EXPECT_EQ(CheckPrintSettings(s).message, QStringLiteral("请选择要打印的二维码图片！"));
}

TEST_F(Posxp, OpensWithTheStoredSettingsAndSavesEveryKey)
{
    {
        // The IniFile is closed at the end of the block, before the window reads the file.
        IniFile ini(iniPath());
        ini.writeBool(Printer, QStringLiteral("qydyj_YN"), true);
        ini.writeInteger(Printer, QStringLiteral("dyfs"), 1);
        ini.writeString(Printer, QStringLiteral("printer_name"), QStringLiteral("POS58"));
        ini.writeInteger(Printer, QStringLiteral("kd"), 1);
        ini.writeString(Printer, QStringLiteral("p_sl"), QStringLiteral("2"));
        ini.writeString(Printer, QStringLiteral("blankline"), QStringLiteral("5"));
        ini.writeString(Printer, QStringLiteral("C1_name"), QStringLiteral("霁岚松"));
        ini.writeBool(Printer, QStringLiteral("CheckBox25"), true);
        ini.writeString(Printer, QStringLiteral("AdvEdit11"), QStringLiteral("/pics/logo.bmp"));
        ini.writeBool(Printer, QStringLiteral("G_id"), false);
    }
    TFposxp w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("打印设置"));
    const PrintSettings s = w.settings();
    EXPECT_TRUE(s.receipts);
    EXPECT_EQ(s.mode, 1);
    EXPECT_EQ(s.printer, QStringLiteral("POS58"));
    EXPECT_EQ(s.width, 1);
    EXPECT_EQ(s.copies, QStringLiteral("2"));
    EXPECT_EQ(s.blankLines, QStringLiteral("5"));
    EXPECT_EQ(s.title1, QStringLiteral("霁岚松"));
    EXPECT_TRUE(s.logo);
    EXPECT_EQ(s.logoFile, QStringLiteral("/pics/logo.bmp"));
    // The logo picture box is enabled because CheckBox25 is on, and the QR box stays disabled.
    EXPECT_TRUE(child<QLineEdit>(w, "AdvEdit11")->isEnabled());
    EXPECT_FALSE(child<QLineEdit>(w, "AdvEdit12")->isEnabled());

    const QMap<QString, QCheckBox *> boxes = w.switchBoxes();
    // All 23 line switches exist. Each one missing from the file opens checked, and only G_id,
    // stored false, opens unchecked.
    ASSERT_EQ(boxes.size(), 23);
    for (const auto &sw : PosxpLineSwitches()) {
        ASSERT_TRUE(boxes.contains(sw.first)) << sw.first.toStdString();
        EXPECT_EQ(boxes.value(sw.first)->text(), sw.second);
        EXPECT_EQ(boxes.value(sw.first)->isChecked(), sw.first != QLatin1String("G_id")) << sw.first.toStdString();
    }

    // Change a few things and save with F5.
    child<QComboBox>(w, "ComboBox2")->setCurrentText(QStringLiteral("Office on server1"));
    // The footer title is saved trimmed.
    child<QLineEdit>(w, "Edit_F1_name")->setText(QStringLiteral("  谢谢惠顾  "));
    child<QCheckBox>(w, "CheckBox25")->setChecked(false);   // the logo file is cleared
    boxes.value(QStringLiteral("sum"))->setChecked(false);
    boxes.value(QStringLiteral("G_id"))->setChecked(true);
    child<QLineEdit>(w, "Edit1")->setText(QStringLiteral(" 3 "));
    QTest::keyClick(&w, Qt::Key_F5);

    // A save shows one box with the 提示 caption and 保存成功！, and accepts the dialog.
    ASSERT_EQ(messages.boxes().size(), 1);
    EXPECT_EQ(messages.boxes().at(0).caption, QStringLiteral("提示"));
    EXPECT_EQ(messages.boxes().at(0).text, QStringLiteral("保存成功！"));
    EXPECT_EQ(w.result(), int(QDialog::Accepted));

    IniFile ini(iniPath());
    EXPECT_EQ(ini.readString(Printer, QStringLiteral("printer_name")), QStringLiteral("server1"));
    EXPECT_EQ(ini.readString(Printer, QStringLiteral("F1_name")), QStringLiteral("谢谢惠顾"));
    EXPECT_EQ(ini.readString(Printer, QStringLiteral("C1_name")), QStringLiteral("霁岚松"));
    // Unticking the logo clears its stored file.
    EXPECT_EQ(ini.readString(Printer, QStringLiteral("AdvEdit11")), QString());
    EXPECT_FALSE(ini.readBool(Printer, QStringLiteral("CheckBox25"), true));
    EXPECT_EQ(ini.readString(Printer, QStringLiteral("p_sl")), QStringLiteral("3"));
    // Keys not touched keep their stored values.
    EXPECT_EQ(ini.readString(Printer, QStringLiteral("blankline")), QStringLiteral("5"));
    EXPECT_EQ(ini.readInteger(Printer, QStringLiteral("dyfs"), -1), 1);
    EXPECT_EQ(ini.readInteger(Printer, QStringLiteral("kd"), -1), 1);
    EXPECT_TRUE(ini.readBool(Printer, QStringLiteral("qydyj_YN"), false));
    // Every switch is written: all true except sum, which was unticked, while G_id was ticked on.
    for (const auto &sw : PosxpLineSwitches())
        EXPECT_EQ(ini.readBool(Printer, sw.first, false), sw.first != QLatin1String("sum")) << sw.first.toStdString();
}

TEST_F(Posxp, ModeListLaysTheWindowOut)
{
    TFposxp w;
    auto *mode = child<QComboBox>(w, "ComboBox1");
    // With nothing stored, the mode list starts at index 0.
    ASSERT_EQ(mode->currentIndex(), 0);   // default: the template
    EXPECT_EQ(w.height(), 200);
    EXPECT_EQ(child<QPushButton>(w, "Button1")->y(), 129);
    EXPECT_EQ(child<QLabel>(w, "Label2")->text(), QStringLiteral("自设计小票样式，只支持普通打印机"));
    EXPECT_TRUE(child<QGroupBox>(w, "GroupBox2")->isHidden());
    EXPECT_TRUE(child<QComboBox>(w, "ComboBox2")->isHidden());
    EXPECT_FALSE(child<QComboBox>(w, "ComboBox3")->isEnabled());
    EXPECT_FALSE(child<QLabel>(w, "LinkLabel")->isHidden());

    mode->setCurrentIndex(1);
    EXPECT_EQ(w.height(), 600);
    EXPECT_EQ(child<QPushButton>(w, "Button2")->y(), 531);
    EXPECT_EQ(child<QLabel>(w, "Label2")->text(), QStringLiteral("选择打印机："));
    EXPECT_FALSE(child<QGroupBox>(w, "GroupBox2")->isHidden());
    EXPECT_TRUE(child<QComboBox>(w, "ComboBox3")->isEnabled());
    EXPECT_TRUE(child<QLabel>(w, "LinkLabel")->isHidden());

    // The hidden printer list is still saved in the template mode.
    child<QComboBox>(w, "ComboBox2")->setCurrentIndex(1);
    // The printer chosen in mode 1 is kept after switching back to mode 0, and saved there.
    mode->setCurrentIndex(0);
    child<QPushButton>(w, "Button1")->click();
    EXPECT_EQ(IniFile(iniPath()).readString(Printer, QStringLiteral("printer_name")), QStringLiteral("server1"));
}

// An unchanged save keeps whatever printer was stored: an installed queue, one that is gone
// for now, a device file; a listed " on " entry keeps the part after it.
TEST_F(Posxp, UnchangedSaveKeepsTheStoredPrinter)
{
    // An empty regular file serves as a device file the printer setting may name.
    const QString deviceFile = dir.filePath(QStringLiteral("lp0"));
    {
        QFile f(deviceFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const struct
    {
        QString stored;
        int listIndex;
    } cases[] = {
        {QStringLiteral("POS58"), 0},
        {QStringLiteral("server1"), -1},
        {QStringLiteral("Gone"), -1},
        {QStringLiteral("/dev/null"), -1},   // a character device
        {deviceFile, -1},
    };
    for (const auto &c : cases) {
        messages.clear();
        IniFile(iniPath()).writeString(Printer, QStringLiteral("printer_name"), c.stored);
        TFposxp w;
        auto *box = child<QComboBox>(w, "ComboBox2");
        EXPECT_EQ(box->currentIndex(), c.listIndex) << c.stored.toStdString();
        EXPECT_EQ(box->currentText(), c.stored);
        // Saving without changes writes the stored name back as it was.
        child<QPushButton>(w, "Button1")->click();
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("保存成功！")}) << c.stored.toStdString();
        EXPECT_EQ(IniFile(iniPath()).readString(Printer, QStringLiteral("printer_name")), c.stored);
    }
}

// A device path that cannot be printed to is refused with its reason; nothing is written.
TEST_F(Posxp, DevicePathMustBeAWritableDeviceOrFile)
{
    // A missing device path and a directory are each refused with their own message.
    const struct
    {
        QString typed;
        QString message;
    } cases[] = {
        {QStringLiteral("/dev/usb/no-such-lp9"), QStringLiteral("打印机设备文件不存在：/dev/usb/no-such-lp9")},
        {dir.path(), QStringLiteral("不是打印机设备文件：") + dir.path()},
    };
    IniFile(iniPath()).writeString(Printer, QStringLiteral("printer_name"), QStringLiteral("POS58"));
    // The ini bytes are taken before the refused saves to prove they write nothing.
    const QByteArray before = iniBytes();
    for (const auto &c : cases) {
        messages.clear();
        TFposxp w;
        // Mode 1 shows the printer list, so the typed path is the one checked.
        child<QComboBox>(w, "ComboBox1")->setCurrentIndex(1);
        child<QComboBox>(w, "ComboBox2")->setEditText(c.typed);
        // Another change ensures that a save would have written the file.
        child<QLineEdit>(w, "Edit_C1_name")->setText(QStringLiteral("新标题"));
        child<QPushButton>(w, "Button1")->click();
        ASSERT_EQ(messages.boxes().size(), 1) << c.typed.toStdString();
        EXPECT_EQ(messages.boxes().at(0).caption, QStringLiteral("系统信息"));
        EXPECT_EQ(messages.boxes().at(0).text, c.message);
        EXPECT_NE(w.result(), int(QDialog::Accepted));
        EXPECT_EQ(iniBytes(), before) << c.typed.toStdString();
    }
    // A name that is not a path is a queue and is not looked for on disk.
    EXPECT_EQ(PrinterDeviceProblem(QStringLiteral("usb/lp0")), QString());
}

TEST_F(Posxp, RefusedInputKeepsTheWindowOpenAndSavesNothing)
{
    const struct
    {
        const char *box;   // a line edit to fill, or a picture box to tick
        const char *text;
        const char *message;
    } cases[] = {
        {"Edit1", "abc", "小票同时打印的份数必须是1到99之间的整数！"},
        {"Edit2", "2.5", "小票结尾打印的空行数必须是0到99之间的整数！"},
        {"CheckBox25", nullptr, "请选择要打印的图片！"},
        {"CheckBox26", nullptr, "请选择要打印的二维码图片！"},
    };
    for (const auto &c : cases) {
        messages.clear();
        TFposxp w;
        // A null text means ticking the picture box while its file is left empty.
        if (c.text)
            child<QLineEdit>(w, c.box)->setText(QLatin1String(c.text));
        else
            child<QCheckBox>(w, c.box)->setChecked(true);
        child<QPushButton>(w, "Button1")->click();
        ASSERT_EQ(messages.boxes().size(), 1) << c.box;
        EXPECT_EQ(messages.boxes().at(0).caption, QStringLiteral("系统信息"));
        EXPECT_EQ(messages.boxes().at(0).text, QString::fromUtf8(c.message));
        EXPECT_NE(w.result(), int(QDialog::Accepted));
        // A refused save creates no ini file.
        EXPECT_FALSE(QFile::exists(iniPath())) << c.box;
    }
}

TEST_F(Posxp, BrowsePutsThePictureIntoItsBox)
{
    QString filter;
    // The picture dialog is replaced by a hook that records the filter and returns a fixed path.
    // The previous hook is put back right after the click.
    const TFposxp::PictureDialog previous = TFposxp::SetPictureDialog([&](QWidget *, const QString &f) {
        filter = f;
        return QStringLiteral("/tmp/qr.jpg");
    });
    TFposxp w;
    // Mode 1 is set before the QR box is ticked, which leaves the QR browse button enabled.
    child<QComboBox>(w, "ComboBox1")->setCurrentIndex(1);
    child<QCheckBox>(w, "CheckBox26")->setChecked(true);
    ASSERT_TRUE(child<QPushButton>(w, "Button_Qr")->isEnabled());
    child<QPushButton>(w, "Button_Qr")->click();
    TFposxp::SetPictureDialog(previous);
    EXPECT_EQ(child<QLineEdit>(w, "AdvEdit12")->text(), QStringLiteral("/tmp/qr.jpg"));
    EXPECT_TRUE(filter.contains(QStringLiteral("*.bmp")) && filter.contains(QStringLiteral("*.jpg")));
    child<QPushButton>(w, "Button1")->click();
    // The chosen QR picture is saved under AdvEdit12.
    EXPECT_EQ(IniFile(iniPath()).readString(Printer, QStringLiteral("AdvEdit12")), QStringLiteral("/tmp/qr.jpg"));
}

TEST_F(Posxp, DesignLinkOpensTheEditorOnTheSaleTemplate)
{
    // The sale template lives at report/PrintPOS.mtf in the program folder.
    const QString path = ProgramFile(QStringLiteral("report/PrintPOS.mtf"));
    TFposxp w;
    // No template yet: the editor starts from a blank one, to be saved there.
    w.DesignClick();
    EXPECT_EQ(designerPath, path);
    // A blank template still has at least one band.
    EXPECT_GE(designerBands, 1);
    EXPECT_TRUE(messages.texts().isEmpty());

    // A broken file is reported and not opened, so nothing can overwrite it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("garbage");
    f.close();
    // The path is cleared, so a non-empty value afterwards would show that the designer ran.
    designerPath.clear();
    w.DesignClick();
    EXPECT_TRUE(designerPath.isEmpty());
    ASSERT_EQ(messages.boxes().size(), 1);
    EXPECT_EQ(messages.boxes().at(0).caption, QStringLiteral("系统信息"));
    // The one box, captioned 系统信息, names the broken file.
    EXPECT_TRUE(messages.boxes().at(0).text.contains(QStringLiteral("PrintPOS.mtf")));
}
