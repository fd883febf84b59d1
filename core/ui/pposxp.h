#pragma once
// TFposxp ("打印设置"): the receipt settings of "Sys_Setup.ini" [printer]. The window reads
// the keys into its controls, lays itself out for the printing mode and writes every key
// back on 保存 (F5) after the picture and number checks.

#include <QDialog>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Ui {
class TFposxp;
}
class QCheckBox;

namespace PosxpText {
inline const QString Caption = QStringLiteral("打印设置");
inline const QString PrinterLabel = QStringLiteral("选择打印机：");
inline const QString TemplateLabel = QStringLiteral("自设计小票样式，只支持普通打印机");
inline const QString NoLogo = QStringLiteral("请选择要打印的图片！");
inline const QString NoQrCode = QStringLiteral("请选择要打印的二维码图片！");
inline const QString BadCopies = QStringLiteral("小票同时打印的份数必须是1到99之间的整数！");
inline const QString BadBlankLines = QStringLiteral("小票结尾打印的空行数必须是0到99之间的整数！");
inline const QString NoDevice = QStringLiteral("打印机设备文件不存在：%1");
inline const QString NotADevice = QStringLiteral("不是打印机设备文件：%1");
inline const QString DeviceNotWritable = QStringLiteral("打印机设备文件无法写入：%1");
inline const QString Saved = QStringLiteral("保存成功！");
inline const QString SaveFailed = QStringLiteral("保存失败！");
inline const QString SavedCaption = QStringLiteral("提示");
inline const QString PictureFilter = QStringLiteral("Bitmaps (*.bmp);JPEG Image File (*.jpg) (*.bmp *.jpg)");
}

// --- the window's logic ---

// The 23 line switches of the sale receipt: key and caption, in the window's order.
const QList<QPair<QString, QString>> &PosxpLineSwitches();

// What the window shows and saves.
struct PrintSettings
{
    bool receipts = false;          // qydyj_YN
    int mode = 0;                   // dyfs: 0 template, 1 POS printer
    QString printer;                // printer_name (as listed or typed; see PrinterNameToSave)
    int width = 0;                  // kd: 0 58mm, 1 76mm
    QString copies = QStringLiteral("1");       // p_sl
    QString blankLines = QStringLiteral("8");   // blankline
    QString title1, title2, footer1, footer2;   // C1_name, C2_name, F1_name, F2_name
    bool logo = false;              // CheckBox25
    bool qrCode = false;            // CheckBox26
    QString logoFile;               // AdvEdit11
    QString qrCodeFile;             // AdvEdit12
    QMap<QString, bool> switches;   // key -> ticked; a key not present counts as ticked
};

PrintSettings ReadPrintSettings(const QString &iniPath);

// The checks of 保存 in their order; focus None: the settings may be written.
struct PrintSettingsCheck
{
    enum class Field { None, LogoFile, QrCodeFile, Copies, BlankLines, Printer };
    Field focus = Field::None;
    QString message;
};
PrintSettingsCheck CheckPrintSettings(const PrintSettings &s);

// The name written for a printer list entry: the part after " on " when it has one.
QString PrinterNameToSave(const QString &listText);

// Why a printer name cannot be printed to, empty when it can or when it names a queue. An
// absolute path is a device file: it must exist and be a character device or a regular
// file, and be writable.
QString PrinterDeviceProblem(const QString &printerName);

// Writes every key (titles and footers trimmed, copies and blank lines as their trimmed
// text, a picture file only while its box is ticked). False when the file cannot be written.
bool WritePrintSettings(const QString &iniPath, const PrintSettings &s);

// The window's layout for a printing mode.
struct PosxpLayout
{
    QString printerLabel = PosxpText::PrinterLabel;
    bool printerListVisible = true;
    bool contentGroupVisible = true;
    bool widthListEnabled = true;
    bool designLinkVisible = false;
    int windowHeight = 600;
    int buttonsTop = 531;
};
PosxpLayout LayoutForMode(int mode);

// --- the window ---

class TFposxp : public QDialog
{
    Q_OBJECT

public:
    explicit TFposxp(QWidget *parent = nullptr);
    ~TFposxp() override;

    // The controls' state as it would be saved.
    PrintSettings settings() const;
    // Every switch box of the window (found by its key mark), by key.
    QMap<QString, QCheckBox *> switchBoxes() const;

    // Seams for tests: the installed printers, the picture dialog (the chosen file, empty when
    // cancelled) and how the template editor runs. Each returns the previous; empty restores.
    using PrinterSource = std::function<QStringList()>;
    static PrinterSource SetPrinterSource(PrinterSource source);
    using PictureDialog = std::function<QString(QWidget *parent, const QString &filter)>;
    static PictureDialog SetPictureDialog(PictureDialog dialog);
    using DialogRunner = std::function<int(QDialog &dialog)>;
    static DialogRunner SetDesignerRunner(DialogRunner runner);

public slots:
    void Button1Click();   // 保存
    void Button2Click();   // 退出
    void DesignClick();    // 点击设计小票: the editor on "report/PrintPOS.mtf"

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void loadSettings();
    void applyLayout();
    void browse(bool logo);
    void pictureTicked();

    std::unique_ptr<Ui::TFposxp> ui;
    QString m_iniPath;
};
