#pragma once
// What the window "其它设置" (core/ui/TFqtsz.h) reads, checks and writes: the groups of the
// one-row server table Sys_Setup, the card reader's password, the clearing of the database.
// Each group is saved as a row of its columns through Update_Sys_Setup (SaveSettings).

#include "core/logic/session/SettingsRow.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace QtszText {
inline const QString Caption = QStringLiteral("其它设置");
inline const QString Saved = QStringLiteral("保存成功！");
inline const QString SaveDone = QStringLiteral("保存完成！");
inline const QString NoCondition = QStringLiteral("请选择查询条件！");
inline const QString ICEmpty = QStringLiteral("IC卡密码不能为空，请重新输入！");
inline const QString IC6 = QStringLiteral("IC卡密码必须是6位，请重新输入！");
inline const QString IC12 = QStringLiteral("IC卡密码必须是12位，请重新输入！");
inline const QString AdminOnly = QStringLiteral("只有\"admin\"用户才能使用该功能！");
inline const QString ClearQuestion = QStringLiteral("是否要清除数据库?");
inline const QString Cleared = QStringLiteral("删除完成！");
// The card makers' factory passwords.
inline const QString Default4442 = QStringLiteral("FFFFFF");
inline const QString DefaultM1 = QStringLiteral("FFFFFFFFFFFF");
}

enum class ICCardType { Sle4442 = 0, M1 = 1 };

struct RemindSettings
{
    bool birthday = false;
    int upDay = 0;         // days before the birthday; written as 0 while birthday is off
    bool everyday = false;
    bool telephone = false;
    bool smsTx = false;
};
SettingsRow RemindRow(const RemindSettings &s);

struct ConsumeSettings
{
    bool modMoney = false;
    bool minusStock = false;
    bool addConsume = false;
    int decimalDigits = 2;
    bool clearMember = false;
    bool onlyBrush = false;
    bool useId = false;
    bool blurQuery = false;
    bool showDate = false;
    bool intConsume = false;
    int integral = 0;
    int jckxz = 0;
};
SettingsRow ConsumeRow(const ConsumeSettings &s);

// The eight search-field flags ("1" ticked) from the boxes in tag order.
QString BuildSelectTJ(const QList<bool> &boxes);
// Empty when the fields may be saved, else the refusal: fuzzy search needs one field.
QString CheckSelectTJ(bool blurQuery, const QString &selectTJ);
SettingsRow QueryRow(const QString &selectTJ, bool blurQuery);

// Empty when the password may be saved, else the refusal. Nothing is checked while the
// reader is off.
QString CheckICPassword(bool icOn, ICCardType type, const QString &password);
// cipher: the enciphered trimmed password, empty when there is none.
SettingsRow ICRow(bool icOn, ICCardType type, int port, const QString &cipher);
// The two notes shown for a card type: its factory password and length, and its reader.
QStringList ICNotes(ICCardType type);

// Empty when `czy` may clear the database, else the refusal.
QString ClearRefusal(const QString &czy);
// What a negative ClearDatabase result means (the method has no Result_Str).
QString ClearDatabaseRefusalText(int code);

// The switches of the two groups as the Sys_Setup row holds them (the days before a
// birthday 0 while the switch is off). False when the row could not be read (the failure
// has been shown) or is missing: the window then keeps its defaults.
bool ReadOtherSettings(RemindSettings &remind, ConsumeSettings &consume);

