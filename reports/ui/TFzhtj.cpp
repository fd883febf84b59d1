/*
 * Two fixed-size dialogs. TFzhtj shows a period's business figures: its constructor turns
 * Comprehensive::blocks into caption and value labels in up to five group boxes, naming each value
 * label by its key. Button1Click reads the figures for the period and operator, lets
 * Comprehensive::update refresh m_labels, and showTexts copies each text of m_labels into the
 * label of the same name. Button2 previews a handover template, and Button4 opens TF_yybb_sms with
 * the owner message and phone. A hidden panel edits and saves the owner phone. TF_yybb_sms shows
 * the message and the numbers and sends the text of both memos on confirm.
 */
#include "reports/ui/TFzhtj.h"

#include "core/logic/session/Gateway.h"
#include "core/ui/Fillers.h"
#include "platform/msg/Msg.h"
#include "platform/widgets/DialogKeys.h"

#include "ui_TFzhtj.h"
#include "ui_TF_yybb_sms.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMenu>

namespace {
// A dialog with a title, system menu and close button; each constructor also fixes its size to the
// size hint at the end.
constexpr Qt::WindowFlags FixedDialog = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                                        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
}

TFzhtj::TFzhtj(QWidget *parent, bool showCost)
    : QDialog(parent, FixedDialog), ui(std::make_unique<Ui::TFzhtj>()), m_showCost(showCost),
      m_labels(Comprehensive::openingLabels())
{
    ui->setupUi(this);
    QGroupBox *const boxes[] = {ui->GroupBox1, ui->GroupBox2, ui->GroupBox3, ui->GroupBox4, ui->GroupBox5};
    const QList<BusinessTexts::Block> &blocks = Comprehensive::blocks();
    // At most five blocks are laid out: extra blocks are ignored, and with fewer blocks the
    // remaining boxes stay untitled and empty.
    for (int b = 0; b < blocks.size() && b < 5; ++b) {
        boxes[b]->setTitle(blocks[b].title);
        // The static_cast relies on each group box having a QGridLayout from the form.
        auto *grid = static_cast<QGridLayout *>(boxes[b]->layout());
        int row = 0;
        for (const BusinessTexts::Line &line : blocks[b].lines) {
            grid->addWidget(new QLabel(line.caption, boxes[b]), row, 0, Qt::AlignRight);
            auto *value = new QLabel(boxes[b]);
            // The object name is the key that value() looks up with findChild; if two lines share
            // a key, only one label gets its text.
            value->setObjectName(line.key);
            grid->addWidget(value, row, 1);
            ++row;
        }
    }
    showTexts();

    // The opening period is set, but no figures are read until a query or a preset runs.
    const BusinessPeriod opening = Comprehensive::openingPeriod(QDateTime::currentDateTime());
    setPeriod(opening.from, opening.to);

    m_presets = new QMenu(this);
    const QList<QPair<QString, Comprehensive::Preset>> presets = {
        {QStringLiteral("今天"), Comprehensive::Preset::Today},
        {QStringLiteral("本周"), Comprehensive::Preset::ThisWeek},
        {QStringLiteral("本月"), Comprehensive::Preset::ThisMonth},
        {QStringLiteral("本年"), Comprehensive::Preset::ThisYear},
    };
    // Each preset works out its period from today, sets it and reads the figures at once. The
    // binding is copied by init-capture because a structured binding cannot be captured directly
    // before C++20.
    for (const auto &[caption, preset] : presets)
        m_presets->addAction(caption, this, [this, preset = preset] {
            const BusinessPeriod p = Comprehensive::presetPeriod(preset, QDate::currentDate());
            setPeriod(p.from, p.to);
            Button1Click();
        });
    connect(ui->SpeedButton1, &QToolButton::clicked, this,
            [this] { m_presets->popup(ui->SpeedButton1->mapToGlobal(QPoint(0, ui->SpeedButton1->height()))); });

    Load_U_Name(ui->ComboBox1);
    // The all-operators entry goes first and is selected; operatorOf maps the chosen text back for
    // the read.
    ui->ComboBox1->insertItem(0, Comprehensive::AllOperators);
    ui->ComboBox1->setCurrentIndex(0);

    ui->Edit1->setText(Comprehensive::ownerPhone());
    // The phone panel stays hidden until Button5 shows it, or Button4 finds no phone; the event
    // filter catches Enter in the phone edit.
    ui->Panel3->hide();
    ui->Edit1->installEventFilter(this);

    connect(ui->Button1, &QPushButton::clicked, this, &TFzhtj::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TFzhtj::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->Button4, &QPushButton::clicked, this, &TFzhtj::Button4Click);
    connect(ui->Button5, &QPushButton::clicked, this, &TFzhtj::Button5Click);
    connect(ui->SpeedButton2, &QToolButton::clicked, this, &TFzhtj::savePhone);
    connect(ui->SpeedButton3, &QToolButton::clicked, ui->Panel3, &QWidget::hide);
    adjustSize();
    setFixedSize(sizeHint());
}

TFzhtj::~TFzhtj() = default;

PeriodPickers TFzhtj::period() const
{
    // The four pickers are wrapped anew on each call; periodStart, periodEnd and setPeriod all go
    // through this wrapper.
    return {ui->DateTimePicker1, ui->DateTimePicker2, ui->DateTimePicker3, ui->DateTimePicker4};
}

QDateTime TFzhtj::periodStart() const { return period().start(); }
QDateTime TFzhtj::periodEnd() const { return period().end(); }
void TFzhtj::setPeriod(const QDateTime &from, const QDateTime &to) { period().set(from, to); }

QComboBox *TFzhtj::ComboBox1() const { return ui->ComboBox1; }
QLineEdit *TFzhtj::Edit1() const { return ui->Edit1; }
QWidget *TFzhtj::Panel3() const { return ui->Panel3; }
QLabel *TFzhtj::value(const QString &key) const { return findChild<QLabel *>(key); }
// The button is found by object name, so 4 looks up "Button4"; the result is null if there is no
// such child.
QPushButton *TFzhtj::Button(int n) const { return findChild<QPushButton *>(QStringLiteral("Button%1").arg(n)); }
QToolButton *TFzhtj::SaveButton() const { return ui->SpeedButton2; }
QToolButton *TFzhtj::CloseButton() const { return ui->SpeedButton3; }

void TFzhtj::Button1Click()
{
    QList<BusinessFigures::Part> read;
    {
        // HourGlass lives only for this block, so it ends before the labels are updated.
        HourGlass wait;
        read = m_figures.read({periodStart(), periodEnd()}, Comprehensive::operatorOf(ui->ComboBox1->currentText()),
                              Comprehensive::parts());
    }
    // The parts just read are merged into m_labels, with the cost setting given to the
    // constructor.
    Comprehensive::update(m_labels, m_figures, read, m_showCost);
    showTexts();
}

void TFzhtj::Button2Click()
{
    // The operator goes in as the shown text, including the all-operators entry.
    ShiftHandover::previewTemplate(m_labels, periodStart(), periodEnd(), ui->ComboBox1->currentText());
}

void TFzhtj::Button4Click()
{
    // With no phone set, the user is told so and the phone panel opens instead of the message
    // dialog.
    if (ui->Edit1->text().trimmed().isEmpty()) {
        Msg::Info(Comprehensive::NoOwnerPhone);
        Button5Click();
        return;
    }
    TF_yybb_sms d(Comprehensive::ownerMessage(periodStart().date(), periodEnd().date(), m_labels), ui->Edit1->text(), this);
    d.exec();
}

void TFzhtj::Button5Click()
{
    ui->Panel3->show();
    ui->Edit1->setFocus();
}

void TFzhtj::savePhone()
{
    // The phone is stored and the panel hides; Enter in the edit does the same through
    // eventFilter.
    Comprehensive::setOwnerPhone(ui->Edit1->text());
    ui->Panel3->hide();
}

bool TFzhtj::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->Edit1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Both Return and keypad Enter save. Returning true keeps the key from reaching the
        // dialog's default-button handling.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            savePhone();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFzhtj::showTexts()
{
    // Keys that have no label of the same name are skipped.
    for (auto it = m_labels.texts().begin(); it != m_labels.texts().end(); ++it)
        if (QLabel *label = value(it.key()))
            label->setText(it.value());
}

TF_yybb_sms::TF_yybb_sms(const QString &message, const QString &numbers, QWidget *parent)
    : QDialog(parent, FixedDialog), ui(std::make_unique<Ui::TF_yybb_sms>())
{
    ui->setupUi(this);
    ui->Memo1->setPlainText(message);
    ui->Memo2->setPlainText(numbers);
    connect(ui->Button1, &QPushButton::clicked, this, &TF_yybb_sms::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    adjustSize();
    setFixedSize(sizeHint());
}

TF_yybb_sms::~TF_yybb_sms() = default;

void TF_yybb_sms::Button1Click()
{
    // Both memos are read at the moment of confirming, then the dialog closes as accepted.
    Comprehensive::sendOwnerSms(ui->Memo2->toPlainText(), ui->Memo1->toPlainText());
    accept();
}
