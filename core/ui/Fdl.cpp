/*
 * Implements the login dialog and U_Login: the constructor fills the operator names and routes
 * Enter through eventFilter, the log-in button passes name and password to LogIn() and turns its
 * LoginStep into accept or a focus move, and U_Login maps the dialog's result to a LoginOutcome.
 */
#include "core/ui/Fdl.h"

#include "core/logic/login/U_Login.h"

#include "ui_TFdl.h"

#include <QKeyEvent>
#include <QLineEdit>

TFdl::TFdl(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), ui(std::make_unique<Ui::TFdl>())
{
    ui->setupUi(this);
    const QStringList names = LoadOperators();
    ui->ComboBox1->addItems(names);
    if (!names.isEmpty())
        ui->ComboBox1->setCurrentIndex(0);

    // Enter is handled by the fields themselves (key preview), never by a default button.
    ui->ComboBox1->installEventFilter(this);
    // The editable combo's line edit receives the key presses, so it needs the filter as well as
    // the combo.
    ui->ComboBox1->lineEdit()->installEventFilter(this);
    ui->Edit1->installEventFilter(this);
    connect(ui->RzBmpButton1, &QPushButton::clicked, this, &TFdl::RzBmpButton1Click);
    connect(ui->RzBmpButton2, &QPushButton::clicked, this, &TFdl::RzBmpButton2Click);
}

TFdl::~TFdl() = default;

void TFdl::RzBmpButton1Click()
{
    switch (LogIn(ui->ComboBox1->currentText(), ui->Edit1->text())) {
    case LoginStep::SignedOn:
        accept();
        break;
    case LoginStep::FocusName:
        ui->ComboBox1->setFocus();
        ui->ComboBox1->lineEdit()->selectAll();
        break;
    case LoginStep::RetryPassword:
        ui->Edit1->clear();
        ui->Edit1->setFocus();
        break;
    case LoginStep::StayOpen:
        break;
    }
}

void TFdl::RzBmpButton2Click() { reject(); }

bool TFdl::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == ui->Edit1)
                RzBmpButton1Click();
            else
                ui->Edit1->setFocus();
            // Enter is always consumed: in the name fields it moves to the password, in the
            // password it logs in.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

LoginOutcome U_Login(int zt)
{
    TFdl dialog;
    dialog.setTag(zt);
    if (dialog.exec() == QDialog::Accepted)
        return LoginOutcome::SignedOn;
    // The mode goes with a cancel, so LoginCancelled can tell start-up from a handover.
    return LoginCancelled(dialog.tag());
}
