/*
 * Lets the user pick a workbook, reads its first sheet into m_rows and shows one column of it in
 * Memo1, with a label counting the memo's text. The spin box picks the column and refills the memo
 * from the stored rows on each change, so loadFile must store the rows before readColumn runs.
 * RunExcelImport checks for a workbook reader first, runs the window modally and hands back the
 * trimmed memo text on OK.
 */
#include "sms/ui/TF_SMS_Excel.h"

#include "core/logic/session/Gateway.h"
#include "sms/logic/BulkSms.h"
#include "sms/ui/SmsDialogs.h"
#include "platform/msg/Msg.h"

#include "ui_TF_SMS_Excel.h"

namespace {

// One message box titled 系统提示 whose single OK button is also the default.
void say(const QString &text, Msg::Icon icon)
{
    Msg::show({QStringLiteral("系统提示"), text, icon, {Msg::Button::Ok}, Msg::Button::Ok});
}

} // namespace

TF_SMS_Excel::TF_SMS_Excel(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), ui(std::make_unique<Ui::TF_SMS_Excel>())
{
    ui->setupUi(this);
    // Also fires on setPlainText, so the counter follows each column that readColumn shows.
    connect(ui->Memo1, &QPlainTextEdit::textChanged, this,
            [this] { ui->Label12->setText(BulkSmsText::counter(ui->Memo1->toPlainText())); });
    // A new column is read from the rows kept in memory, not from the file again.
    connect(ui->SpinEdit1, &QSpinBox::valueChanged, this, &TF_SMS_Excel::readColumn);
    connect(ui->Button1, &QPushButton::clicked, this, &TF_SMS_Excel::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->Button3, &QPushButton::clicked, this, &QDialog::reject);
}

TF_SMS_Excel::~TF_SMS_Excel() = default;

QPlainTextEdit *TF_SMS_Excel::Memo1() const { return ui->Memo1; }
QSpinBox *TF_SMS_Excel::SpinEdit1() const { return ui->SpinEdit1; }
QString TF_SMS_Excel::numbers() const { return ui->Memo1->toPlainText().trimmed(); }

void TF_SMS_Excel::Button1Click()
{
    const QString path = ChooseSmsFile(this, QStringLiteral("EXCEL文件 (*.xls *.xlsx)"));
    if (!path.isEmpty())
        loadFile(path);
}

bool TF_SMS_Excel::loadFile(const QString &path)
{
    QList<QStringList> rows;
    QString error;
    {
        HourGlass cursor;
        // On failure the old path, rows and memo stay as they were.
        if (!ReadWorkbookSheet(path, rows, error)) {
            say(BulkSmsText::ExcelFailed + error, Msg::Icon::Critical);
            return false;
        }
    }
    ui->Edit2->setText(path);
    // Stored only after a good read; readColumn then shows the column the spin box already holds.
    m_rows = std::move(rows);
    readColumn();
    return true;
}

void TF_SMS_Excel::readColumn()
{
    ui->Memo1->setPlainText(WorkbookColumn(m_rows, ui->SpinEdit1->value()));
}

bool RunExcelImport(QWidget *parent, QString &numbers)
{
    // Checked before the window is built, so it never opens without a reader.
    if (!WorkbookReaderInstalled()) {
        say(BulkSmsText::NoExcel, Msg::Icon::Information);
        return false;
    }
    TF_SMS_Excel w(parent);
    if (w.exec() != QDialog::Accepted)
        return false;
    // On false, numbers is left untouched.
    numbers = w.numbers();
    return true;
}
