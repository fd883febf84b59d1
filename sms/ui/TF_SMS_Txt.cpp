/*
 * Reads a text file into m_source and shows it in Memo1, split by the separator of the checked
 * radio button, with a label counting the memo's text. Each click on the first four buttons splits
 * again at once. The 其它 button only moves the focus to Edit1, and its typed separator takes effect
 * when Edit1 loses focus, through eventFilter. OK accepts, and numbers() returns the trimmed memo.
 */
#include "sms/ui/TF_SMS_Txt.h"

#include "sms/logic/BulkSms.h"
#include "sms/ui/SmsDialogs.h"
#include "platform/msg/Msg.h"

#include "ui_TF_SMS_Txt.h"

#include <QEvent>

TF_SMS_Txt::TF_SMS_Txt(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), ui(std::make_unique<Ui::TF_SMS_Txt>())
{
    ui->setupUi(this);
    // RadioButton5 is left out because its separator is not typed yet when it is clicked.
    for (QRadioButton *b : {ui->RadioButton1, ui->RadioButton2, ui->RadioButton3, ui->RadioButton4})
        connect(b, &QRadioButton::clicked, this, &TF_SMS_Txt::applySeparator);
    connect(ui->RadioButton5, &QRadioButton::clicked, ui->Edit1, qOverload<>(&QWidget::setFocus));
    // Leaving the field applies its text.
    ui->Edit1->installEventFilter(this);
    connect(ui->Memo1, &QPlainTextEdit::textChanged, this,
            [this] { ui->Label12->setText(BulkSmsText::counter(ui->Memo1->toPlainText())); });
    connect(ui->Button1, &QPushButton::clicked, this, &TF_SMS_Txt::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->Button3, &QPushButton::clicked, this, &QDialog::reject);
}

TF_SMS_Txt::~TF_SMS_Txt() = default;

QPlainTextEdit *TF_SMS_Txt::Memo1() const { return ui->Memo1; }
QLineEdit *TF_SMS_Txt::Edit1() const { return ui->Edit1; }
QString TF_SMS_Txt::numbers() const { return ui->Memo1->toPlainText().trimmed(); }

QRadioButton *TF_SMS_Txt::separator(int i) const
{
    QRadioButton *all[] = {ui->RadioButton1, ui->RadioButton2, ui->RadioButton3, ui->RadioButton4, ui->RadioButton5};
    // Any index outside 0..4 gives nullptr.
    return i >= 0 && i < 5 ? all[i] : nullptr;
}

bool TF_SMS_Txt::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving Edit1 while another button is checked changes nothing; the base filter still gets
    // the event, so it is not swallowed.
    if (watched == ui->Edit1 && event->type() == QEvent::FocusOut && ui->RadioButton5->isChecked())
        applySeparator();
    return QDialog::eventFilter(watched, event);
}

void TF_SMS_Txt::Button1Click()
{
    const QString path = ChooseSmsFile(this, QStringLiteral("文本文件 (*.txt)"));
    if (!path.isEmpty())
        loadFile(path);
}

bool TF_SMS_Txt::loadFile(const QString &path)
{
    QString text, error;
    // On failure the old path, source text and memo stay as they were.
    if (!ReadNumberFile(path, text, error)) {
        Msg::Info(BulkSmsText::FileFailed + error);
        return false;
    }
    ui->Edit2->setText(path);
    // Kept so that a later separator choice can split the original text again.
    m_source = text;
    applySeparator();
    return true;
}

void TF_SMS_Txt::applySeparator()
{
    // Each choice starts again from the file's text.
    QString separator;
    // RadioButton1, or no button checked, passes an empty separator.
    if (ui->RadioButton2->isChecked())
        separator = QStringLiteral(",");
    else if (ui->RadioButton3->isChecked())
        separator = QStringLiteral(";");
    else if (ui->RadioButton4->isChecked())
        separator = QStringLiteral(" ");
    else if (ui->RadioButton5->isChecked())
        separator = ui->Edit1->text();
    ui->Memo1->setPlainText(SplitNumbers(m_source, separator));
}
