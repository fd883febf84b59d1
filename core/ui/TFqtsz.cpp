/*
 * Edits settings kept in three places: the server's Sys_Setup table, the [IC] section of
 * Sys_Setup.ini and the SMS send switch of SysSetup.ini. It can also ask the server to clear the
 * database. The constructor fills the fields from the server first, then from the ini files, and
 * wires the widgets so related fields follow one another. Each save slot reads its group of
 * widgets into a settings struct and saves it through SaveSettings. Only after that does it copy
 * the values into the shared state under StateLock's write lock and write any ini keys.
 * clearDatabase is checked by ClearRefusal for the operator and confirmed by the user before the
 * server call.
 */
#include "core/ui/TFqtsz.h"

#include "core/logic/session/Folders.h"
#include "core/logic/session/Gateway.h"
#include "core/logic/session/State.h"
#include "core/logic/util/DES.h"
#include "platform/ini/IniFile.h"
#include "platform/msg/Msg.h"
#include "platform/text/Error.h"
#include "platform/text/TextFormat.h"
#include "rules/Settings.h"

#include "ui_TFqtsz.h"

#include <QDate>
#include <QLabel>
#include <QWriteLocker>

namespace {

const QString IcSection = QStringLiteral("IC");
const QString SmsSection = QStringLiteral("SMS");
const QString SmsSendKey = QStringLiteral("SMS_Send");

// These are two different files: the card reader's settings go to Sys_Setup.ini and the SMS switch
// goes to SysSetup.ini.
QString sysSetupIni() { return DataFile(QStringLiteral("Sys_Setup.ini")); }
QString sessionIni() { return DataFile(QStringLiteral("SysSetup.ini")); }

void showIniFailure(const IniFile &ini)
{
    Msg::ShowMessage(GatewayText::LocalPrefix + QStringLiteral("无法写入文件 %1").arg(ini.fileName()));
}

} // namespace

// --- the window ---

TFqtsz::TFqtsz(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TFqtsz>())
{
    ui->setupUi(this);
    // The fields hold what the server takes.
    ui->SpinEdit_UpDay->setMaximum(Settings::MaxUpDay);
    ui->SpinEdit_Decimal_Digits->setMaximum(Settings::MaxDecimalDigits);
    ui->SpinEdit_Integral->setMaximum(Settings::MaxPointsPerYuan);
    ui->SpinEdit_jckxz->setMaximum(Settings::MaxDailyUses);
    connect(ui->Button_Remind, &QPushButton::clicked, this, &TFqtsz::saveRemind);
    connect(ui->Button_Consume, &QPushButton::clicked, this, &TFqtsz::saveConsume);
    connect(ui->Button_Query, &QPushButton::clicked, this, &TFqtsz::saveQuery);
    connect(ui->Button_IC, &QPushButton::clicked, this, &TFqtsz::saveIC);
    connect(ui->Button_Clear, &QPushButton::clicked, this, &TFqtsz::clearDatabase);
    connect(ui->Button_Face, &QPushButton::clicked, this, &TFqtsz::saveFace);

    // The ID reader's inner number is a search field exactly while the reader is on.
    connect(ui->CheckBox_Use_ID, &QCheckBox::toggled, ui->CheckBox_TJ8, &QCheckBox::setChecked);
    connect(ui->CheckBox_Birthday, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            ui->SpinEdit_UpDay->setFocus();
    });
    // clicked fires only on user clicks, so loadSysSetup sets the spin box's enabled state itself.
    // Unticking zeroes the points rate, so a saved off state carries 0.
    connect(ui->CheckBox_Int_Consume, &QCheckBox::clicked, this, [this](bool on) {
        ui->SpinEdit_Integral->setEnabled(on);
        if (on) {
            ui->SpinEdit_Integral->setFocus();
        } else {
            ui->SpinEdit_Integral->setValue(0);
        }
    });
    // Fires only when the index changes, so loadIC calls showICNotes itself in case the stored
    // index equals the current one.
    connect(ui->ComboBox_IC_LX, &QComboBox::currentIndexChanged, this, &TFqtsz::showICNotes);
    // A radio switch fires toggled twice, once for the button turned off and once for the one
    // turned on; updateClearDates only reads the state, so both calls end the same.
    for (QRadioButton *r : {ui->RadioButton_Init, ui->RadioButton_Points, ui->RadioButton_Records})
        connect(r, &QRadioButton::toggled, this, &TFqtsz::updateClearDates);

    loadSysSetup();
    const QDate today = QDate::currentDate();
    ui->DateTimePicker_From->setDate(today.addMonths(-1));
    ui->DateTimePicker_To->setDate(today);
    // Called once by hand because the radio buttons' starting state may not emit toggled.
    updateClearDates();
    loadIC();
    // Runs after loadSysSetup, so the box ends up showing the ini file rather than the server row.
    // The file holds the inverse of the box, as saveRemind writes it: a stored true leaves the box
    // unticked.
    ui->CheckBox_SMS_TX->setChecked(!IniFile(sessionIni()).readBool(SmsSection, SmsSendKey, false));
}

TFqtsz::~TFqtsz() = default;

void TFqtsz::loadSysSetup()
{
    RemindSettings remind;
    ConsumeSettings consume;
    // A failed read has shown its message; the boxes keep their defaults.
    if (!ReadOtherSettings(remind, consume))
        return;
    ui->CheckBox_Birthday->setChecked(remind.birthday);
    ui->SpinEdit_UpDay->setValue(remind.upDay);
    ui->CheckBox_Everyday->setChecked(remind.everyday);
    ui->CheckBox_Telephone->setChecked(remind.telephone);
    ui->CheckBox_SMS_TX->setChecked(remind.smsTx);
    ui->CheckBox_ModMoney->setChecked(consume.modMoney);
    ui->CheckBox_MinusStock->setChecked(consume.minusStock);
    ui->CheckBox_AddConsume->setChecked(consume.addConsume);
    ui->SpinEdit_Decimal_Digits->setValue(consume.decimalDigits);
    ui->CheckBox_Clear_Member->setChecked(consume.clearMember);
    ui->CheckBox_Only_Brush->setChecked(consume.onlyBrush);
    ui->CheckBox_Use_ID->setChecked(consume.useId);
    ui->CheckBox_BlurQuery->setChecked(consume.blurQuery);
    ui->CheckBox_Show_Date->setChecked(consume.showDate);
    ui->CheckBox_Int_Consume->setChecked(consume.intConsume);
    ui->SpinEdit_Integral->setValue(consume.integral);
    // Gives the enabled state the clicked handler would give, since setChecked above does not run
    // that handler.
    ui->SpinEdit_Integral->setEnabled(consume.intConsume);
    ui->SpinEdit_jckxz->setValue(consume.jckxz);

    // The eight search flags, as one '1' or '0' character per box.
    const QString tj = ReadState(SelectTJ);
    if (!tj.isEmpty()) {
        const QList<QCheckBox *> boxes = {ui->CheckBox_TJ1, ui->CheckBox_TJ2, ui->CheckBox_TJ3, ui->CheckBox_TJ4,
                                          ui->CheckBox_TJ5, ui->CheckBox_TJ6, ui->CheckBox_TJ7, ui->CheckBox_TJ8};
        for (int i = 0; i < boxes.size(); ++i)
            boxes[i]->setChecked(i < tj.size() && tj[i] == u'1');
    }
}

void TFqtsz::loadIC()
{
    const IniFile ini(sysSetupIni());
    ui->CheckBox_IC->setChecked(ini.readBool(IcSection, QStringLiteral("ICzt"), false));
    // Clamped to 0..1: a stored 5 becomes 1 and a stored -2 becomes 0. The port on the next line
    // is clamped to 0..3 the same way.
    ui->ComboBox_IC_LX->setCurrentIndex(qBound(0, ini.readInteger(IcSection, QStringLiteral("IClx"), 0), 1));
    ui->ComboBox_IC_DK->setCurrentIndex(qBound(0, ini.readInteger(IcSection, QStringLiteral("ICdk"), 0), 3));
    showICNotes();
    // The stored password is enciphered. An empty value, which saveIC writes when no password was
    // typed, leaves the field empty without trying to decipher it.
    const QString cipher = ini.readString(IcSection, QStringLiteral("ICPWD"));
    if (cipher.isEmpty())
        return;
    try {
        ui->Edit_IC_MM->setText(UncrypStr(cipher));
    } catch (const PlatformError &e) {
        // An unreadable stored password leaves the field empty, to be typed again.
        Msg::ShowMessage(GatewayText::LocalPrefix + e.message());
    }
}

void TFqtsz::showICNotes()
{
    // qMax turns the -1 an empty combo reports into 0. If ICNotes returns fewer than two lines,
    // value() gives an empty label.
    const QStringList notes = ICNotes(ICCardType(qMax(0, ui->ComboBox_IC_LX->currentIndex())));
    ui->Label_ICNote1->setText(notes.value(0));
    ui->Label_ICNote2->setText(notes.value(1));
}

void TFqtsz::updateClearDates()
{
    // Only the records mode uses the date range; the other two modes grey the pickers out.
    const bool range = ui->RadioButton_Records->isChecked();
    ui->DateTimePicker_From->setEnabled(range);
    ui->DateTimePicker_To->setEnabled(range);
}

QList<bool> TFqtsz::searchBoxes() const
{
    return {ui->CheckBox_TJ1->isChecked(), ui->CheckBox_TJ2->isChecked(), ui->CheckBox_TJ3->isChecked(),
            ui->CheckBox_TJ4->isChecked(), ui->CheckBox_TJ5->isChecked(), ui->CheckBox_TJ6->isChecked(),
            ui->CheckBox_TJ7->isChecked(), ui->CheckBox_TJ8->isChecked()};
}

void TFqtsz::saveRemind()
{
    RemindSettings s;
    s.birthday = ui->CheckBox_Birthday->isChecked();
    s.upDay = ui->SpinEdit_UpDay->value();
    s.everyday = ui->CheckBox_Everyday->isChecked();
    s.telephone = ui->CheckBox_Telephone->isChecked();
    s.smsTx = ui->CheckBox_SMS_TX->isChecked();
    if (!SaveSettings(SettingsTable::SysSetup, RemindRow(s)))
        return;
    {
        // Everyday takes effect at the next start.
        QWriteLocker lock(&StateLock());
        // Birthday holds the days ahead when the box is on and 0 when it is off. Ticked with 3
        // days it stores 3; unticked it stores 0 whatever the spin box holds.
        Birthday = s.birthday ? s.upDay : 0;
        Telephone = s.telephone;
        SMS_TX = s.smsTx;
    }
    // Reached only after the server row and the shared state are updated. A failed write here
    // shows its message and skips the saved notice, but the server row stays saved.
    IniFile ini(sessionIni());
    // Stored inverted; the constructor reads it back with ! to restore the box.
    if (!ini.writeBool(SmsSection, SmsSendKey, !s.smsTx)) {
        showIniFailure(ini);
        return;
    }
    Msg::show({QStringLiteral("系统提示"), QtszText::Saved, Msg::Icon::Information, {Msg::Button::Ok}, Msg::Button::Ok});
}

void TFqtsz::saveConsume()
{
    ConsumeSettings s;
    s.modMoney = ui->CheckBox_ModMoney->isChecked();
    s.minusStock = ui->CheckBox_MinusStock->isChecked();
    s.addConsume = ui->CheckBox_AddConsume->isChecked();
    s.decimalDigits = ui->SpinEdit_Decimal_Digits->value();
    s.clearMember = ui->CheckBox_Clear_Member->isChecked();
    s.onlyBrush = ui->CheckBox_Only_Brush->isChecked();
    s.useId = ui->CheckBox_Use_ID->isChecked();
    s.blurQuery = ui->CheckBox_BlurQuery->isChecked();
    s.showDate = ui->CheckBox_Show_Date->isChecked();
    s.intConsume = ui->CheckBox_Int_Consume->isChecked();
    s.integral = ui->SpinEdit_Integral->value();
    s.jckxz = ui->SpinEdit_jckxz->value();
    if (!SaveSettings(SettingsTable::SysSetup, ConsumeRow(s)))
        return;
    {
        // Clear_Member takes effect at the next start.
        QWriteLocker lock(&StateLock());
        Use_ID = s.useId;
        BlurQuery = s.blurQuery;
        jckxz = s.jckxz;
        ModMoney = s.modMoney;
        Decimal_Digits = s.decimalDigits;
        AddConsume = s.addConsume;
        Only_Brush = s.onlyBrush;
        Int_Consume = s.intConsume;
        Integral = s.integral;
        MinusStock = s.minusStock;
    }
    // Refreshes the cashier's search prompt from the three flags that shape it, right after they
    // change in the shared state.
    SetCashierSearchPrompt(SearchPrompt(s.blurQuery, s.useId, s.onlyBrush));
    Msg::show({QStringLiteral("系统提示"), QtszText::Saved, Msg::Icon::Information, {Msg::Button::Ok}, Msg::Button::Ok});
}

void TFqtsz::saveQuery()
{
    // The eight search boxes become the text that loadSysSetup reads back one character per box.
    const QString tj = BuildSelectTJ(searchBoxes());
    const bool blur = ui->CheckBox_BlurQuery->isChecked();
    // An empty text means the combination is accepted; any other text is the message to show, and
    // nothing is saved.
    const QString refusal = CheckSelectTJ(blur, tj);
    if (!refusal.isEmpty()) {
        Msg::Info(refusal);
        return;
    }
    if (!SaveSettings(SettingsTable::SysSetup, QueryRow(tj, blur)))
        return;
    {
        QWriteLocker lock(&StateLock());
        SelectTJ = tj;
        // saveConsume also writes BlurQuery; whichever save runs last sets it.
        BlurQuery = blur;
    }
    Msg::Info(QtszText::SaveDone);
}

void TFqtsz::saveIC()
{
    const bool icOn = ui->CheckBox_IC->isChecked();
    // qMax turns an empty combo's -1 into 0, for both the type and the port.
    const auto type = ICCardType(qMax(0, ui->ComboBox_IC_LX->currentIndex()));
    const int port = qMax(0, ui->ComboBox_IC_DK->currentIndex());
    const QString password = ui->Edit_IC_MM->text().trimmed();
    // Checked before enciphering, so a refused password leaves the focus in its field and nothing
    // is written.
    const QString refusal = CheckICPassword(icOn, type, password);
    if (!refusal.isEmpty()) {
        Msg::Info(refusal);
        ui->Edit_IC_MM->setFocus();
        return;
    }
    QString tableCipher, iniCipher;
    try {
        // Each copy is enciphered on its own: the two texts differ and read back the same.
        if (!password.isEmpty()) {
            tableCipher = EncrypStr(password);
            iniCipher = EncrypStr(password);
        }
    } catch (const PlatformError &e) {
        Msg::ShowMessage(GatewayText::LocalPrefix + e.message());
        return;
    }
    // The server gets its own cipher, and the ini file is written only after the server accepts.
    if (!SaveSettings(SettingsTable::SysSetup, ICRow(icOn, type, port, tableCipher)))
        return;
    IniFile ini(sysSetupIni());
    // && stops at the first failed write. Keys after it keep their old values, while the ones
    // before it are already changed.
    const bool written = ini.writeBool(IcSection, QStringLiteral("ICzt"), icOn)
                         && ini.writeInteger(IcSection, QStringLiteral("IClx"), int(type))
                         && ini.writeInteger(IcSection, QStringLiteral("ICdk"), port)
                         && ini.writeString(IcSection, QStringLiteral("ICPWD"), iniCipher);
    if (!written) {
        showIniFailure(ini);
        return;
    }
    Msg::Info(QtszText::SaveDone);
}

void TFqtsz::clearDatabase()
{
    // The signed-on operator is checked by ClearRefusal and is also sent with the request.
    const QString czy = ReadState(Czy);
    const QString refusal = ClearRefusal(czy);
    if (!refusal.isEmpty()) {
        Msg::show({QStringLiteral("提示"), refusal, Msg::Icon::Information, {Msg::Button::Ok}, Msg::Button::Ok});
        return;
    }
    if (!Msg::Confirm(QtszText::ClearQuestion))
        return;
    // Init gives 1, Points gives 2, and anything else gives 3. For example, with Points ticked the
    // server gets 2.
    const int mode = ui->RadioButton_Init->isChecked() ? 1 : ui->RadioButton_Points->isChecked() ? 2 : 3;
    const QString from = TextFormat::dateText(ui->DateTimePicker_From->date());
    // Both dates are sent in every mode, although the pickers are enabled only for mode 3.
    const QString to = TextFormat::dateText(ui->DateTimePicker_To->date());
    // CodedCall maps a refusal to text through ClearDatabaseRefusalText. The success notice shows
    // only when it returns true.
    if (CodedCall([&](TServerMethods1Client &s) { return s.ClearDatabase(mode, from, to, czy); }, ClearDatabaseRefusalText))
        Msg::Info(QtszText::Cleared);
}

void TFqtsz::saveFace()
{
    // The face-recognition settings are not kept anywhere yet.
    Msg::Info(QtszText::SaveDone);
}
