#include "core/TFqtsz.h"

#include "core/DES.h"
#include "core/U_Public.h"
#include "core/Unit1.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Error.h"
#include "platform/text/TextFormat.h"
#include "platform/widgets/Msg.h"

#include "ui_TFqtsz.h"

#include <QDate>
#include <QLabel>
#include <QWriteLocker>

namespace {

const QString IcSection = QStringLiteral("IC");
const QString SmsSection = QStringLiteral("SMS");
const QString SmsSendKey = QStringLiteral("SMS_Send");

QString b(bool on) { return on ? QStringLiteral("-1") : QStringLiteral("0"); }
QString n(int v) { return QString::number(v); }

QString sysSetupIni() { return DataFile(QStringLiteral("Sys_Setup.ini")); }
QString sessionIni() { return DataFile(QStringLiteral("SysSetup.ini")); }

void showIniFailure(const IniFile &ini)
{
    Msg::ShowMessage(GatewayText::LocalPrefix + QStringLiteral("无法写入文件 %1").arg(ini.fileName()));
}

// The prompt before the cashier's search box, for windows made later and the one shown.
void applySearchPrompt(const QString &prompt)
{
    {
        QWriteLocker lock(&StateLock());
        CashierSearchPrompt = prompt;
    }
    if (Form1 && Form1->F_Consume1 && Form1->F_Consume1->Label1)
        Form1->F_Consume1->Label1->setText(prompt);
}

} // namespace

QString RemindSaveSQL(const RemindSettings &s)
{
    return QStringLiteral("update Sys_Setup set Birthday=") + b(s.birthday) + u',' + QStringLiteral("UpDay=")
           + n(s.birthday ? s.upDay : 0) + u',' + QStringLiteral("Everyday=") + b(s.everyday)
           + QStringLiteral(",Telephone=") + b(s.telephone) + QStringLiteral(",SMS_Tx=") + b(s.smsTx);
}

QString ConsumeSaveSQL(const ConsumeSettings &s)
{
    return QStringLiteral("update Sys_Setup set ModMoney=") + b(s.modMoney) + QStringLiteral(",MinusStock=")
           + b(s.minusStock) + QStringLiteral(",AddConsume=") + b(s.addConsume) + QStringLiteral(",Decimal_Digits=")
           + n(s.decimalDigits) + QStringLiteral(",Clear_Member=") + b(s.clearMember) + QStringLiteral(",Only_Brush=")
           + b(s.onlyBrush) + QStringLiteral(",Use_ID=") + b(s.useId) + QStringLiteral(",BlurQuery=") + b(s.blurQuery)
           + QStringLiteral(",Show_Date=") + b(s.showDate) + QStringLiteral(",Int_Consume=") + b(s.intConsume)
           + QStringLiteral(",Integral=") + n(s.integral) + QStringLiteral(",jckxz=") + n(s.jckxz);
}

QString BuildSelectTJ(const QList<bool> &boxes)
{
    QString tj;
    for (bool on : boxes)
        tj += on ? u'1' : u'0';
    return tj;
}

QString CheckSelectTJ(bool blurQuery, const QString &selectTJ)
{
    return blurQuery && !selectTJ.contains(u'1') ? QtszText::NoCondition : QString();
}

QString QuerySaveSQL(const QString &selectTJ, bool blurQuery)
{
    return QStringLiteral("update Sys_Setup set SelectTJ=") + QuotedStr(selectTJ) + QStringLiteral(",BlurQuery=") + b(blurQuery);
}

QString CheckICPassword(bool icOn, ICCardType type, const QString &password)
{
    if (!icOn)
        return {};
    const QString p = password.trimmed();
    if (p.isEmpty())
        return QtszText::ICEmpty;
    if (type == ICCardType::Sle4442 && p.size() != 6)
        return QtszText::IC6;
    if (type == ICCardType::M1 && p.size() != 12)
        return QtszText::IC12;
    return {};
}

QString ICSaveSQL(bool icOn, ICCardType type, int port, const QString &cipher)
{
    return QStringLiteral("update Sys_Setup set IC=") + b(icOn) + QStringLiteral(",IC_LX=") + n(int(type))
           + QStringLiteral(",IC_DK=") + n(port) + u',' + QStringLiteral("IC_MM=") + QuotedStr(cipher);
}

QStringList ICNotes(ICCardType type)
{
    if (type == ICCardType::M1)
        return {QStringLiteral("原始密码为：%1，长度必须是12位。").arg(QtszText::DefaultM1),
                QStringLiteral("M1读卡器的型号是KRF-35或RF-EYE-U010。读卡快捷键为：F12")};
    return {QStringLiteral("原始密码为：%1，长度必须是6位。").arg(QtszText::Default4442),
            QStringLiteral("4442读卡器的型号是：明华RD-EB。读卡快捷键为：F12")};
}

QString ClearRefusal(const QString &czy)
{
    return czy == QLatin1String("admin") ? QString() : QtszText::AdminOnly;
}

QString ClearDatabaseRefusalText(int code)
{
    switch (code) {
    case -1: return QtszText::AdminOnly;
    case -2: return QStringLiteral("清除方式或日期不正确！");
    default: return QString();
    }
}

// --- the window ---

TFqtsz::TFqtsz(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TFqtsz>())
{
    ui->setupUi(this);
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
    connect(ui->CheckBox_Int_Consume, &QCheckBox::clicked, this, [this](bool on) {
        ui->SpinEdit_Integral->setEnabled(on);
        if (on) {
            ui->SpinEdit_Integral->setFocus();
        } else {
            ui->SpinEdit_Integral->setValue(0);
        }
    });
    connect(ui->ComboBox_IC_LX, &QComboBox::currentIndexChanged, this, &TFqtsz::showICNotes);
    for (QRadioButton *r : {ui->RadioButton_Init, ui->RadioButton_Points, ui->RadioButton_Records})
        connect(r, &QRadioButton::toggled, this, &TFqtsz::updateClearDates);

    loadSysSetup();
    const QDate today = QDate::currentDate();
    ui->DateTimePicker_From->setDate(today.addMonths(-1));
    ui->DateTimePicker_To->setDate(today);
    updateClearDates();
    loadIC();
    ui->CheckBox_SMS_TX->setChecked(!IniFile(sessionIni()).readBool(SmsSection, SmsSendKey, false));
}

TFqtsz::~TFqtsz() = default;

void TFqtsz::loadSysSetup()
{
    TClientDataSet cds;
    // A failed read has shown its message; the boxes keep their defaults.
    if (!Select_SQL(QStringLiteral("select * from Sys_Setup"), cds) || cds.IsEmpty())
        return;
    cds.First();
    auto on = [&cds](const char *name) { return cds.FieldByName(QString::fromLatin1(name)).AsBoolean(); };
    auto num = [&cds](const char *name) { return cds.FieldByName(QString::fromLatin1(name)).AsInteger(); };
    ui->CheckBox_Birthday->setChecked(on("Birthday"));
    ui->SpinEdit_UpDay->setValue(on("Birthday") ? num("UpDay") : 0);
    ui->CheckBox_Everyday->setChecked(on("Everyday"));
    ui->CheckBox_Telephone->setChecked(on("Telephone"));
    ui->CheckBox_SMS_TX->setChecked(on("SMS_TX"));
    ui->CheckBox_ModMoney->setChecked(on("ModMoney"));
    ui->CheckBox_MinusStock->setChecked(on("MinusStock"));
    ui->CheckBox_AddConsume->setChecked(on("AddConsume"));
    ui->SpinEdit_Decimal_Digits->setValue(num("Decimal_Digits"));
    ui->CheckBox_Clear_Member->setChecked(on("Clear_Member"));
    ui->CheckBox_Only_Brush->setChecked(on("Only_Brush"));
    ui->CheckBox_Use_ID->setChecked(on("Use_ID"));
    ui->CheckBox_BlurQuery->setChecked(on("BlurQuery"));
    ui->CheckBox_Show_Date->setChecked(on("Show_Date"));
    ui->CheckBox_Int_Consume->setChecked(on("Int_Consume"));
    ui->SpinEdit_Integral->setValue(num("Integral"));
    ui->SpinEdit_Integral->setEnabled(on("Int_Consume"));
    ui->SpinEdit_jckxz->setValue(num("jckxz"));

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
    ui->ComboBox_IC_LX->setCurrentIndex(qBound(0, ini.readInteger(IcSection, QStringLiteral("IClx"), 0), 1));
    ui->ComboBox_IC_DK->setCurrentIndex(qBound(0, ini.readInteger(IcSection, QStringLiteral("ICdk"), 0), 3));
    showICNotes();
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
    const QStringList notes = ICNotes(ICCardType(qMax(0, ui->ComboBox_IC_LX->currentIndex())));
    ui->Label_ICNote1->setText(notes.value(0));
    ui->Label_ICNote2->setText(notes.value(1));
}

void TFqtsz::updateClearDates()
{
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
    if (!Exec_SQL(RemindSaveSQL(s)))
        return;
    {
        // Everyday takes effect at the next start.
        QWriteLocker lock(&StateLock());
        Birthday = s.birthday ? s.upDay : 0;
        Telephone = s.telephone;
        SMS_TX = s.smsTx;
    }
    IniFile ini(sessionIni());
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
    if (!Exec_SQL(ConsumeSaveSQL(s)))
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
    applySearchPrompt(SearchPrompt(s.blurQuery, s.useId, s.onlyBrush));
    Msg::show({QStringLiteral("系统提示"), QtszText::Saved, Msg::Icon::Information, {Msg::Button::Ok}, Msg::Button::Ok});
}

void TFqtsz::saveQuery()
{
    const QString tj = BuildSelectTJ(searchBoxes());
    const bool blur = ui->CheckBox_BlurQuery->isChecked();
    const QString refusal = CheckSelectTJ(blur, tj);
    if (!refusal.isEmpty()) {
        Msg::Info(refusal);
        return;
    }
    if (!Exec_SQL(QuerySaveSQL(tj, blur)))
        return;
    {
        QWriteLocker lock(&StateLock());
        SelectTJ = tj;
        BlurQuery = blur;
    }
    Msg::Info(QtszText::SaveDone);
}

void TFqtsz::saveIC()
{
    const bool icOn = ui->CheckBox_IC->isChecked();
    const auto type = ICCardType(qMax(0, ui->ComboBox_IC_LX->currentIndex()));
    const int port = qMax(0, ui->ComboBox_IC_DK->currentIndex());
    const QString password = ui->Edit_IC_MM->text().trimmed();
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
    if (!Exec_SQL(ICSaveSQL(icOn, type, port, tableCipher)))
        return;
    IniFile ini(sysSetupIni());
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
    const QString czy = ReadState(Czy);
    const QString refusal = ClearRefusal(czy);
    if (!refusal.isEmpty()) {
        Msg::show({QStringLiteral("提示"), refusal, Msg::Icon::Information, {Msg::Button::Ok}, Msg::Button::Ok});
        return;
    }
    if (!Msg::Confirm(QtszText::ClearQuestion))
        return;
    const int mode = ui->RadioButton_Init->isChecked() ? 1 : ui->RadioButton_Points->isChecked() ? 2 : 3;
    const QString from = TextFormat::dateText(ui->DateTimePicker_From->date());
    const QString to = TextFormat::dateText(ui->DateTimePicker_To->date());
    if (CodedCall([&](TServerMethods1Client &s) { return s.ClearDatabase(mode, from, to, czy); }, ClearDatabaseRefusalText))
        Msg::Info(QtszText::Cleared);
}

void TFqtsz::saveFace()
{
    // The face-recognition settings are not kept anywhere yet.
    Msg::Info(QtszText::SaveDone);
}
