/*
 * Reads, checks and writes the receipt printer settings in the [printer] section of Sys_Setup.ini,
 * and runs a dialog that edits them. The free functions hold the rules. ReadPrintSettings fills a
 * PrintSettings with defaults for missing keys, CheckPrintSettings refuses bad input and names the
 * field at fault, and WritePrintSettings stores every key. The dialog loads through loadSettings,
 * reads its widgets back with settings() and lays itself out through LayoutForMode for the chosen
 * mode. It saves on Button1Click only when the check passes. Three replaceable hooks can take over
 * the printer list, the picture file dialog and running the report designer.
 */
#include "core/ui/pposxp.h"

#include "core/logic/session/Folders.h"
#include "platform/ini/IniFile.h"
#include "platform/msg/Msg.h"
#include "platform/report/ReportDesigner.h"

#include "ui_TFposxp.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPrinterInfo>
#include <QScreen>

#include <sys/stat.h>

namespace {

const QString Section = QStringLiteral("printer");
// The dynamic property that marks a checkbox as one of the line switches; its value is the
// switch's ini key.
const char *const SwitchKeyProperty = "switchKey";

// Each hook is a function-local static, empty until set through the matching TFposxp::Set
// function.
TFposxp::PrinterSource &printerSource()
{
    static TFposxp::PrinterSource source;
    return source;
}

TFposxp::PictureDialog &pictureDialog()
{
    static TFposxp::PictureDialog dialog;
    return dialog;
}

TFposxp::DialogRunner &designerRunner()
{
    static TFposxp::DialogRunner runner;
    return runner;
}

// Blanks around the number are accepted, but fractions and empty text are not: " 3 " passes, while
// "3.5" and "" fail. With the range 1..99, "0" and "100" fail too.
bool wholeNumberIn(const QString &text, int low, int high)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n >= low && n <= high;
}

// Returns the hook it replaced, so a caller can put it back.
template <typename T>
T replaceHook(T &slot, T next)
{
    T previous = std::move(slot);
    slot = std::move(next);
    return previous;
}

} // namespace

// Each pair is the ini key and the label for one receipt line. The keys are used for both reading
// and writing, and an absent key counts as on.
const QList<QPair<QString, QString>> &PosxpLineSwitches()
{
    static const QList<QPair<QString, QString>> list = {
        {QStringLiteral("bt1"), QStringLiteral("标题1")},     {QStringLiteral("bt2"), QStringLiteral("标题2")},
        {QStringLiteral("lsdh"), QStringLiteral("流水单号")}, {QStringLiteral("hykh"), QStringLiteral("会员卡号")},
        {QStringLiteral("hyxm"), QStringLiteral("会员姓名")}, {QStringLiteral("dqjf"), QStringLiteral("当前积分")},
        {QStringLiteral("knye"), QStringLiteral("卡内余额")}, {QStringLiteral("G_id"), QStringLiteral("商品编号")},
        {QStringLiteral("Price"), QStringLiteral("单价")},    {QStringLiteral("Rebate"), QStringLiteral("折扣")},
        {QStringLiteral("Amount"), QStringLiteral("数量")},   {QStringLiteral("sum"), QStringLiteral("总额")},
        {QStringLiteral("xfbz"), QStringLiteral("消费备注")}, {QStringLiteral("xfhj"), QStringLiteral("消费合计")},
        {QStringLiteral("bcjf"), QStringLiteral("本次积分")}, {QStringLiteral("yfje"), QStringLiteral("应付金额")},
        {QStringLiteral("sfje"), QStringLiteral("实付金额")}, {QStringLiteral("czy"), QStringLiteral("操作员")},
        {QStringLiteral("cdsj"), QStringLiteral("出单时间")}, {QStringLiteral("jz1"), QStringLiteral("脚注1")},
        {QStringLiteral("jz2"), QStringLiteral("脚注2")},     {QStringLiteral("G_Name"), QStringLiteral("商品名称")},
        {QStringLiteral("fkfs"), QStringLiteral("付款方式")},
    };
    return list;
}

PrintSettings ReadPrintSettings(const QString &iniPath)
{
    const IniFile ini(iniPath);
    PrintSettings s;
    s.receipts = ini.readBool(Section, QStringLiteral("qydyj_YN"), false);
    s.mode = ini.readInteger(Section, QStringLiteral("dyfs"), 0);
    s.printer = ini.readString(Section, QStringLiteral("printer_name"));
    s.width = ini.readInteger(Section, QStringLiteral("kd"), 0);
    // Kept as text, defaulting to "1" copy and "8" blank lines; CheckPrintSettings later decides
    // whether they are whole numbers.
    s.copies = ini.readString(Section, QStringLiteral("p_sl"), QStringLiteral("1"));
    s.blankLines = ini.readString(Section, QStringLiteral("blankline"), QStringLiteral("8"));
    s.title1 = ini.readString(Section, QStringLiteral("C1_name"));
    s.title2 = ini.readString(Section, QStringLiteral("C2_name"));
    s.footer1 = ini.readString(Section, QStringLiteral("F1_name"));
    s.footer2 = ini.readString(Section, QStringLiteral("F2_name"));
    s.logo = ini.readBool(Section, QStringLiteral("CheckBox25"), false);
    s.qrCode = ini.readBool(Section, QStringLiteral("CheckBox26"), false);
    s.logoFile = ini.readString(Section, QStringLiteral("AdvEdit11"));
    s.qrCodeFile = ini.readString(Section, QStringLiteral("AdvEdit12"));
    // Every known switch gets an entry, which is true when the file has none.
    for (const auto &sw : PosxpLineSwitches())
        s.switches.insert(sw.first, ini.readBool(Section, sw.first, true));
    return s;
}

PrintSettingsCheck CheckPrintSettings(const PrintSettings &s)
{
    using Field = PrintSettingsCheck::Field;
    // The order of these checks decides which field is reported when several are wrong: the
    // pictures first, then the counts, then the printer.
    if (s.logo && s.logoFile.trimmed().isEmpty())
        return {Field::LogoFile, PosxpText::NoLogo};
    if (s.qrCode && s.qrCodeFile.trimmed().isEmpty())
        return {Field::QrCodeFile, PosxpText::NoQrCode};
    // The printouts turn these into counts; text that is not a whole number would print
    // nothing or feed no paper, so it is refused here.
    if (!wholeNumberIn(s.copies, 1, 99))
        return {Field::Copies, PosxpText::BadCopies};
    if (!wholeNumberIn(s.blankLines, 0, 99))
        return {Field::BlankLines, PosxpText::BadBlankLines};
    // Checked on the name as it will be saved, so a list entry containing " on " is judged by the
    // part after it.
    if (const QString problem = PrinterDeviceProblem(PrinterNameToSave(s.printer)); !problem.isEmpty())
        return {Field::Printer, problem};
    // An empty result means nothing was refused.
    return {};
}

QString PrinterNameToSave(const QString &listText)
{
    const QString on = QStringLiteral(" on ");
    const int at = listText.indexOf(on);
    // Keeps what follows the first " on ": "A on B" gives "B", and text without " on " is kept
    // whole.
    return at < 0 ? listText : listText.mid(at + on.size());
}

QString PrinterDeviceProblem(const QString &printerName)
{
    // The same rule as the printouts use to tell a device file from a queue.
    if (!QDir::isAbsolutePath(printerName))
        return {};
    // An absolute path must name an existing character device or regular file that this process
    // can write. Each failure names the path in its message.
    const QByteArray path = QFile::encodeName(printerName);
    struct stat st {};
    // stat follows symbolic links, so a link to a device is judged by the device.
    if (::stat(path.constData(), &st) != 0)
        return PosxpText::NoDevice.arg(printerName);
    if (!S_ISCHR(st.st_mode) && !S_ISREG(st.st_mode))
        return PosxpText::NotADevice.arg(printerName);
    if (!QFileInfo(printerName).isWritable())
        return PosxpText::DeviceNotWritable.arg(printerName);
    return {};
}

bool WritePrintSettings(const QString &iniPath, const PrintSettings &s)
{
    IniFile ini(iniPath);
    // The printer is stored without the part before " on ", the same form CheckPrintSettings
    // tested.
    bool ok = ini.writeString(Section, QStringLiteral("printer_name"), PrinterNameToSave(s.printer));
    const QPair<const char *, QString> texts[] = {
        {"C1_name", s.title1.trimmed()},   {"C2_name", s.title2.trimmed()},
        {"F1_name", s.footer1.trimmed()},  {"F2_name", s.footer2.trimmed()},
    };
    for (const auto &t : texts)
        ok = ini.writeString(Section, QLatin1String(t.first), t.second) && ok;
    ok = ini.writeInteger(Section, QStringLiteral("dyfs"), s.mode) && ok;
    ok = ini.writeString(Section, QStringLiteral("p_sl"), s.copies.trimmed()) && ok;
    ok = ini.writeString(Section, QStringLiteral("blankline"), s.blankLines.trimmed()) && ok;
    ok = ini.writeInteger(Section, QStringLiteral("kd"), s.width) && ok;
    ok = ini.writeBool(Section, QStringLiteral("CheckBox25"), s.logo) && ok;
    ok = ini.writeBool(Section, QStringLiteral("CheckBox26"), s.qrCode) && ok;
    // An unticked picture is cleared, so the printouts stop printing it.
    ok = ini.writeString(Section, QStringLiteral("AdvEdit11"), s.logo ? s.logoFile.trimmed() : QString()) && ok;
    ok = ini.writeString(Section, QStringLiteral("AdvEdit12"), s.qrCode ? s.qrCodeFile.trimmed() : QString()) && ok;
    for (const auto &sw : PosxpLineSwitches())
        ok = ini.writeBool(Section, sw.first, s.switches.value(sw.first, true)) && ok;
    ok = ini.writeBool(Section, QStringLiteral("qydyj_YN"), s.receipts) && ok;
    return ok;
}

PosxpLayout LayoutForMode(int mode)
{
    PosxpLayout l;
    // Only mode 1 keeps the layout's defaults. Every other mode, 0 included, gets the template
    // layout: the printer list and content group are hidden and the design link is shown.
    if (mode == 1)
        return l;
    l.printerLabel = PosxpText::TemplateLabel;
    l.printerListVisible = false;
    l.contentGroupVisible = false;
    l.widthListEnabled = false;
    l.designLinkVisible = true;
    l.windowHeight = 200;
    l.buttonsTop = 129;
    return l;
}

// --- the window ---

TFposxp::PrinterSource TFposxp::SetPrinterSource(PrinterSource source)
{
    return replaceHook(printerSource(), std::move(source));
}

TFposxp::PictureDialog TFposxp::SetPictureDialog(PictureDialog dialog)
{
    return replaceHook(pictureDialog(), std::move(dialog));
}

TFposxp::DialogRunner TFposxp::SetDesignerRunner(DialogRunner runner)
{
    return replaceHook(designerRunner(), std::move(runner));
}

TFposxp::TFposxp(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TFposxp>()), m_iniPath(DataFile(QStringLiteral("Sys_Setup.ini")))
{
    ui->setupUi(this);
    setWindowTitle(PosxpText::Caption);
    // The width is fixed at the designed width, and applyLayout sets the height for each mode.
    setFixedWidth(width());

    connect(ui->Button1, &QPushButton::clicked, this, &TFposxp::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TFposxp::Button2Click);
    connect(ui->LinkLabel, &QLabel::linkActivated, this, &TFposxp::DesignClick);
    // Changing either the mode or the width relayouts the window.
    connect(ui->ComboBox1, &QComboBox::currentIndexChanged, this, &TFposxp::applyLayout);
    connect(ui->ComboBox3, &QComboBox::currentIndexChanged, this, &TFposxp::applyLayout);
    connect(ui->CheckBox25, &QCheckBox::toggled, this, &TFposxp::pictureTicked);
    connect(ui->CheckBox26, &QCheckBox::toggled, this, &TFposxp::pictureTicked);
    connect(ui->Button_Logo, &QPushButton::clicked, this, [this] { browse(true); });
    connect(ui->Button_Qr, &QPushButton::clicked, this, [this] { browse(false); });

    loadSettings();
    // Runs after loadSettings so the layout matches the stored mode even when setting the index
    // emitted nothing.
    applyLayout();
}

TFposxp::~TFposxp() = default;

QMap<QString, QCheckBox *> TFposxp::switchBoxes() const
{
    QMap<QString, QCheckBox *> boxes;
    // Any checkbox in the dialog that carries the switch property counts, keyed by that property's
    // value; boxes without it are left out.
    for (QCheckBox *box : findChildren<QCheckBox *>()) {
        const QVariant key = box->property(SwitchKeyProperty);
        if (key.isValid())
            boxes.insert(key.toString(), box);
    }
    return boxes;
}

void TFposxp::loadSettings()
{
    // A set printer-source hook replaces the system's list of installed printers.
    const QStringList printers = printerSource() ? printerSource()() : QPrinterInfo::availablePrinterNames();
    ui->ComboBox2->clear();
    ui->ComboBox2->addItems(printers);

    const PrintSettings s = ReadPrintSettings(m_iniPath);
    ui->CheckBox1->setChecked(s.receipts);
    // Any stored mode other than 1 shows as index 0, so both 2 and -1 give 0.
    ui->ComboBox1->setCurrentIndex(s.mode == 1 ? 1 : 0);
    // A printer that is not among the installed queues (a device file, a queue that is
    // gone for now) leaves the list without a selection but stays in the box, so that saving
    // keeps it.
    ui->ComboBox2->setCurrentIndex(ui->ComboBox2->findText(s.printer, Qt::MatchExactly));
    if (ui->ComboBox2->currentIndex() < 0)
        ui->ComboBox2->setEditText(s.printer);
    // The width works the same way: 1 selects index 1, and anything else selects index 0.
    ui->ComboBox3->setCurrentIndex(s.width == 1 ? 1 : 0);
    ui->Edit1->setText(s.copies);
    ui->Edit2->setText(s.blankLines);
    ui->Edit_C1_name->setText(s.title1);
    ui->Edit_C2_name->setText(s.title2);
    ui->Edit_F1_name->setText(s.footer1);
    ui->Edit_F2_name->setText(s.footer2);
    ui->CheckBox25->setChecked(s.logo);
    ui->CheckBox26->setChecked(s.qrCode);
    ui->AdvEdit11->setText(s.logoFile);
    ui->AdvEdit12->setText(s.qrCodeFile);
    const QMap<QString, QCheckBox *> boxes = switchBoxes();
    for (auto it = boxes.begin(); it != boxes.end(); ++it)
        it.value()->setChecked(s.switches.value(it.key(), true));
    // Called by hand because toggled does not fire when a box already has the stored state.
    pictureTicked();
}

PrintSettings TFposxp::settings() const
{
    PrintSettings s;
    s.receipts = ui->CheckBox1->isChecked();
    // Mode and width are the combo indexes, so only 0 or 1 are saved from here.
    s.mode = ui->ComboBox1->currentIndex();
    // currentText keeps a typed name or device path even when nothing in the list is selected.
    s.printer = ui->ComboBox2->currentText();
    s.width = ui->ComboBox3->currentIndex();
    s.copies = ui->Edit1->text();
    s.blankLines = ui->Edit2->text();
    s.title1 = ui->Edit_C1_name->text();
    s.title2 = ui->Edit_C2_name->text();
    s.footer1 = ui->Edit_F1_name->text();
    s.footer2 = ui->Edit_F2_name->text();
    s.logo = ui->CheckBox25->isChecked();
    s.qrCode = ui->CheckBox26->isChecked();
    s.logoFile = ui->AdvEdit11->text();
    s.qrCodeFile = ui->AdvEdit12->text();
    const QMap<QString, QCheckBox *> boxes = switchBoxes();
    for (auto it = boxes.begin(); it != boxes.end(); ++it)
        s.switches.insert(it.key(), it.value()->isChecked());
    return s;
}

void TFposxp::applyLayout()
{
    const PosxpLayout l = LayoutForMode(ui->ComboBox1->currentIndex());
    ui->Label2->setText(l.printerLabel);
    ui->ComboBox2->setVisible(l.printerListVisible);
    ui->ComboBox2->setEnabled(l.printerListVisible);
    ui->GroupBox2->setVisible(l.contentGroupVisible);
    ui->GroupBox2->setEnabled(l.contentGroupVisible);
    // ComboBox3 stays visible in both modes; only its enabled state follows the mode.
    ui->ComboBox3->setVisible(true);
    ui->ComboBox3->setEnabled(l.widthListEnabled);
    ui->LinkLabel->setVisible(l.designLinkVisible);
    setFixedHeight(l.windowHeight);
    ui->Button1->move(ui->Button1->x(), l.buttonsTop);
    ui->Button2->move(ui->Button2->x(), l.buttonsTop);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // Opened in the middle of the screen; a later change of mode keeps the window's column.
        const QRect area = screen->availableGeometry();
        // Example: an available area 1920 wide and 1080 high, a window 400 wide and a layout
        // height of 200 give left 760 and top 440. Once the window is shown, only the top is
        // centred again.
        const int left = isVisible() ? x() : area.left() + (area.width() - width()) / 2;
        move(left, area.top() + (area.height() - l.windowHeight) / 2);
    }
}

void TFposxp::pictureTicked()
{
    ui->AdvEdit11->setEnabled(ui->CheckBox25->isChecked());
    ui->Button_Logo->setEnabled(ui->CheckBox25->isChecked());
    ui->AdvEdit12->setEnabled(ui->CheckBox26->isChecked());
    ui->Button_Qr->setEnabled(ui->CheckBox26->isChecked());
}

void TFposxp::browse(bool logo)
{
    // A set picture hook replaces the open-file dialog.
    const QString file = pictureDialog()
                             ? pictureDialog()(this, PosxpText::PictureFilter)
                             : QFileDialog::getOpenFileName(this, QString(), QString(), PosxpText::PictureFilter);
    // Cancelling leaves the field as it was.
    if (file.isEmpty())
        return;
    (logo ? ui->AdvEdit11 : ui->AdvEdit12)->setText(QDir::toNativeSeparators(file));
}

void TFposxp::Button1Click()
{
    const PrintSettings s = settings();
    const PrintSettingsCheck check = CheckPrintSettings(s);
    // Any field other than None means a refusal: its message is shown, focus goes to that field
    // and nothing is saved.
    if (check.focus != PrintSettingsCheck::Field::None) {
        Msg::Info(check.message);
        switch (check.focus) {
        case PrintSettingsCheck::Field::LogoFile:
            ui->AdvEdit11->setFocus();
            break;
        case PrintSettingsCheck::Field::QrCodeFile:
            ui->AdvEdit12->setFocus();
            break;
        case PrintSettingsCheck::Field::Copies:
            ui->Edit1->setFocus();
            ui->Edit1->selectAll();
            break;
        case PrintSettingsCheck::Field::BlankLines:
            ui->Edit2->setFocus();
            ui->Edit2->selectAll();
            break;
        case PrintSettingsCheck::Field::Printer:
            ui->ComboBox2->setFocus();
            break;
        case PrintSettingsCheck::Field::None:
            break;
        }
        return;
    }
    // Once the check has passed, the dialog closes after the notice whether or not every ini write
    // succeeded; the notice says which.
    const bool ok = WritePrintSettings(m_iniPath, s);
    Msg::show({PosxpText::SavedCaption, ok ? PosxpText::Saved : PosxpText::SaveFailed, Msg::Icon::Information,
               {Msg::Button::Ok}, Msg::Button::Ok});
    accept();
}

void TFposxp::Button2Click()
{
    reject();
}

void TFposxp::DesignClick()
{
    // The shipped layout is opened; what the designer saves goes to the shop's own folder,
    // so that a new build of the program neither overwrites nor loses it.
    const QString name = QStringLiteral("report/PrintPOS.mtf");
    // SuppliedFile and DataFile resolve the same relative name in two different folders.
    const QString source = SuppliedFile(name);
    const QString path = DataFile(name);
    ReportTemplate t;
    if (QFileInfo::exists(source)) {
        try {
            t = ReportTemplate::load(source);
        } catch (const ReportError &e) {
            // A broken file is not opened, so that saving cannot overwrite what is in it.
            Msg::Info(e.message());
            return;
        }
    } else {
        // Without a supplied file the designer opens a blank template, 76 wide when ComboBox3 is
        // on index 1 and 58 otherwise.
        t = ReportDesigner::blankTemplate(ui->ComboBox3->currentIndex() == 1 ? 76 : 58);
    }
    // Creates the report directory in the data folder first, so the designer's save has a place to
    // go.
    QDir().mkpath(QFileInfo(path).absolutePath());
    ReportDesigner designer(t, path, this);
    // A set runner takes the place of the modal exec.
    if (designerRunner())
        designerRunner()(designer);
    else
        designer.exec();
}

void TFposxp::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_F5:
        Button1Click();
        return;
    case Qt::Key_F4:
        reject();
        return;
    // Enter moves to the next field instead of reaching QDialog, which would press the default
    // button and could close the dialog.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        focusNextChild();
        return;
    default:
        // All other keys, Escape included, keep QDialog's handling.
        QDialog::keyPressEvent(event);
    }
}
