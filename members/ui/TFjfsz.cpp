/*
 * Edits the points rules. The constructor reads the stored PointsSettings and display() puts them
 * into the controls. shown() reads the controls back into a PointsSettings, and Button1Click saves
 * that whole and closes the dialog with accept(). enableParts() keeps each group of controls
 * enabled only while its check box is ticked; it runs after every change to those boxes and after
 * each display().
 */
#include "members/ui/TFjfsz.h"

#include "members/ui/TFdjjf.h"
#include "platform/msg/Msg.h"
#include "platform/text/TextFormat.h"
#include "rules/Settings.h"

#include "ui_TFjfsz.h"

TFjfsz::TFjfsz(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TFjfsz>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("Fjfsz"));
    connect(ui->Button1, &QPushButton::clicked, this, &TFjfsz::Button1Click);
    connect(ui->CheckBox1, &QCheckBox::toggled, this, &TFjfsz::enableParts);
    connect(ui->CheckBox5, &QCheckBox::toggled, this, &TFjfsz::enableParts);
    // Ticking the introducer box also moves the focus to its points field, so the points can be
    // typed at once.
    connect(ui->CheckBox3, &QCheckBox::toggled, this, [this](bool on) {
        enableParts();
        if (on)
            ui->dxCurrencyEdit2->setFocus();
    });
    // The levels dialog runs modally and returns here; nothing it sets is read back into this
    // window.
    connect(ui->Label_Levels, &QPushButton::clicked, this, [this] {
        TFdjjf levels(this);
        levels.exec();
    });

    // The upper limits of the three amount fields come from Settings before any value is set, so a
    // stored value above a limit is shown cut down to that limit.
    ui->dxCurrencyEdit1->setMaximum(double(Settings::MaxYuanPerPoint));
    ui->dxCurrencyEdit2->setMaximum(Settings::MaxIntroducerPoints);
    ui->dxCurrencyEdit3->setMaximum(Settings::MaxRewardPoints);

    PointsSettings s;
    // A failed read has shown its message; the window then offers the defaults.
    ReadPointsSettings(s);
    display(s);
}

TFjfsz::~TFjfsz() = default;

// The date pickers take the stored dates only when double points are on and both dates parse;
// otherwise both show today. An integralMod of 1 selects RadioButton1 and any other value selects
// RadioButton2.
void TFjfsz::display(const PointsSettings &s)
{
    ui->CheckBox1->setChecked(s.useIntegral);
    ui->dxCurrencyEdit1->setValue(s.integral.toDouble());
    ui->CheckBox3->setChecked(s.multilayer);
    ui->dxCurrencyEdit2->setValue(s.introducer);
    ui->dxCurrencyEdit3->setValue(s.rewards);
    ui->CheckBox5->setChecked(s.diploid);
    const QDate today = QDate::currentDate();
    const QDate from = TextFormat::parseDate(s.dateTime1), to = TextFormat::parseDate(s.dateTime2);
    const bool datesRead = s.diploid && from.isValid() && to.isValid();
    ui->DateTimePicker1->setDate(datesRead ? from : today);
    ui->DateTimePicker2->setDate(datesRead ? to : today);
    // The stored formula is clamped into the list: with three entries, 5 selects index 2 and -1
    // selects 0.
    ui->ComboBox1->setCurrentIndex(qBound(0, s.formula, ui->ComboBox1->count() - 1));
    ui->CheckBox4->setChecked(s.updateGrade);
    (s.integralMod == 1 ? ui->RadioButton1 : ui->RadioButton2)->setChecked(true);
    ui->CheckBox2->setChecked(s.djqJf);
    enableParts();
}

void TFjfsz::enableParts()
{
    ui->Panel1->setEnabled(ui->CheckBox1->isChecked());
    ui->GroupBox2->setEnabled(ui->CheckBox3->isChecked());
    ui->DateTimePicker1->setEnabled(ui->CheckBox5->isChecked());
    ui->DateTimePicker2->setEnabled(ui->CheckBox5->isChecked());
}

PointsSettings TFjfsz::shown() const
{
    PointsSettings s;
    s.useIntegral = ui->CheckBox1->isChecked();
    s.integral = Currency::fromDouble(ui->dxCurrencyEdit1->value());
    s.integralMod = ui->RadioButton1->isChecked() ? 1 : 2;
    s.djqJf = ui->CheckBox2->isChecked();
    s.multilayer = ui->CheckBox3->isChecked();
    s.introducer = ui->dxCurrencyEdit2->value();
    s.rewards = ui->dxCurrencyEdit3->value();
    // An empty combo reports -1, which is stored as 0.
    s.formula = qMax(0, ui->ComboBox1->currentIndex());
    s.diploid = ui->CheckBox5->isChecked();
    s.dateTime1 = TextFormat::dateText(ui->DateTimePicker1->date());
    s.dateTime2 = TextFormat::dateText(ui->DateTimePicker2->date());
    s.updateGrade = ui->CheckBox4->isChecked();
    return s;
}

// Today's date goes to the save as text along with the rules, and the dialog closes only after the
// store accepts them.
void TFjfsz::Button1Click()
{
    // A failed save has shown the server's refusal; the window stays open with the values.
    if (!SavePointsSettings(shown(), TextFormat::dateText(QDate::currentDate())))
        return;
    Msg::ShowMessage(PointsText::Saved);
    accept();
}
