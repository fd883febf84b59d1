#pragma once
// TFqtsz ("其它设置"): the groups that edit the one-row server table Sys_Setup, the card
// reader's section [IC] of "Sys_Setup.ini", the SMS send-window switch of "SysSetup.ini",
// and the clearing of the database. Each group saves on its own; a save the server refuses
// has shown the gateway's message and changes neither the shared state nor the ini files.

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace Ui {
class TFqtsz;
}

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

// --- the window's logic ---

enum class ICCardType { Sle4442 = 0, M1 = 1 };

struct RemindSettings
{
    bool birthday = false;
    int upDay = 0;         // days before the birthday; written as 0 while birthday is off
    bool everyday = false;
    bool telephone = false;
    bool smsTx = false;
};
QString RemindSaveSQL(const RemindSettings &s);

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
QString ConsumeSaveSQL(const ConsumeSettings &s);

// The eight search-field flags ("1" ticked) from the boxes in tag order.
QString BuildSelectTJ(const QList<bool> &boxes);
// Empty when the fields may be saved, else the refusal: fuzzy search needs one field.
QString CheckSelectTJ(bool blurQuery, const QString &selectTJ);
QString QuerySaveSQL(const QString &selectTJ, bool blurQuery);

// Empty when the password may be saved, else the refusal. Nothing is checked while the
// reader is off.
QString CheckICPassword(bool icOn, ICCardType type, const QString &password);
// cipher: the enciphered trimmed password, empty when there is none.
QString ICSaveSQL(bool icOn, ICCardType type, int port, const QString &cipher);
// The two notes shown for a card type: its factory password and length, and its reader.
QStringList ICNotes(ICCardType type);

// Empty when `czy` may clear the database, else the refusal.
QString ClearRefusal(const QString &czy);
// What a negative ClearDatabase result means (the method has no Result_Str).
QString ClearDatabaseRefusalText(int code);

// --- the window ---

class TFqtsz : public QDialog
{
    Q_OBJECT

public:
    explicit TFqtsz(QWidget *parent = nullptr);
    ~TFqtsz() override;

public slots:
    void saveRemind();    // 提醒设置 保存
    void saveConsume();   // 消费设置 保存
    void saveQuery();     // 消费查询设置 保存
    void saveIC();        // IC卡设置 保存
    void clearDatabase(); // 开始清除
    void saveFace();      // 人脸识别设置 保存

private:
    void loadSysSetup();
    void loadIC();
    void showICNotes();
    void updateClearDates();
    QList<bool> searchBoxes() const;

    std::unique_ptr<Ui::TFqtsz> ui;
};
