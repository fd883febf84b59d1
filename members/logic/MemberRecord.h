#pragma once
// The member record as the member editor TFhyxx works with it: the form's values, the
// checks of a save and their messages, the one-row member packet for Update_Member_PC, the
// queries the editor reads with, and the remembered editor defaults of "Sys_Setup.ini"
// [member]. No widgets.

#include "core/logic/session/U_Record.h"
#include "platform/text/Currency.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

class TClientDataSet;

namespace MemberEditorText {
inline const QString AddCaption = QStringLiteral("增加会员信息");
inline const QString EditCaption = QStringLiteral("修改会员信息");
inline const QString NotUsed = QStringLiteral("不使用");
inline const QString SystemInfo = QStringLiteral("系统信息");
inline const QString Error = QStringLiteral("错误");
inline const QString CardNoEmpty = QStringLiteral("会员卡号不能为空，请重新输入！");
inline const QString NameEmpty = QStringLiteral("会员姓名不能为空，请重新输入！");
inline const QString NoCardKind = QStringLiteral("折扣、储值卡、计次卡至少要选择一种！");
inline const QString PasswordsDiffer = QStringLiteral("两次输入的密码不相同，请重新输入！");
inline const QString BadBirthday = QStringLiteral("请输入正确的会员生日！");
inline const QString CredentialsTaken = QStringLiteral("证件号码已经存在，请重新输入！");
inline const QString EmptyWeChatSearch = QStringLiteral("查询条件不能为空，请重新输入！");
inline const QString Male = QStringLiteral("男");
inline const QString Female = QStringLiteral("女");
}

// What the editor's controls hold.
struct MemberForm
{
    bool editMode = false;          // the card-number field is disabled: zt 1
    QString cardNo, useId, name;
    QDate joinDate;
    QString rebate, bank, degree;   // chosen type names; '' for "不使用"
    int points = 0;
    Currency balance;
    int uses = 0;
    QString pass, confirm;
    bool disabled = false;          // "禁用"
    bool autoUp = true;
    bool expiryOn = false;
    QDate expiry;
    bool female = false;
    std::optional<QString> sexAsRead;   // an imported row's sex cell, sent as it reads (any text; '' for none)
    int calendar = 0;               // 0 "公历", 1 "农历"
    int month = 0, day = 0;
    QString tel, credentials, address, remark;
    QString introducer;             // js_hykh: the introducer's card number
    QString staff;
    QString subCards;               // the sub-card list as typed, one number per line
    QString openId, nickName;
};

// A refused save: the message, its caption and the control that gets the focus.
struct MemberCheck
{
    enum class Field { None, CardNo, Name, Rebate, Confirm, Month, Credentials, UseId, Tel, Address, Remark,
                       Staff, SubCards, Pass, Sex };
    Field field = Field::None;
    QString caption;
    QString message;
    explicit operator bool() const { return field == Field::None; }
};

// "mm-dd", or '' when month and day are both 0; nullopt-like: ok false when they form no
// date of the year 2000 (which has 29 February).
QString BirthdayText(int month, int day, bool *ok);

// The sub-card numbers of the list: each line trimmed, empty lines dropped.
QStringList SubCardLines(const QString &list);

// The checks of a save that need no server, in the order the editor runs them: card number,
// name, a card kind, the two passwords, the birthday, then the widths of the packet's fields
// (a text that does not fit is refused, never cut).
MemberCheck CheckMember(const MemberForm &f);
// The query of the document-number check: other members holding the number as typed.
QString CredentialsSQL(const MemberForm &f);

// The balance and uses a save sends: none without a stored-value (count) type chosen.
Currency SentBalance(const MemberForm &f);
int SentUses(const MemberForm &f);

// The one-row member packet of the form; operator and branch from the session. The import's
// packet is the same without the WeChat pair (OpenID, NickName).
enum class MemberPacketKind { Editor, Import };
QByteArray MemberPacket(const MemberForm &f, const QString &czy, const QString &chainName,
                        MemberPacketKind kind = MemberPacketKind::Editor);
// Sends it to Update_Member_PC; false when refused (the refusal has been shown).
bool SaveMemberPacket(const QByteArray &packet);

// The stored-value receipt printed after an opening balance was taken.
TPrintXP_Member_Money OpeningReceipt(const MemberForm &f);

// The editor's queries.
QString MemberRowSQL(const QString &mId);
QString SubCardsSQL(const QString &mId);
// Members offered as introducer: every member, or those whose card number, name or shorthand
// contain `text`; never `self` (the member being edited; empty in add mode).
QString IntroducerSQL(const QString &text, const QString &self);

// The form of member row `row` (a MemberRowSQL result) with its sub cards and the
// introducer's name; the password fields hold what M_Pass holds (the server's marker).
MemberForm FormOfRow(TClientDataSet &row, TClientDataSet &subCards);

// "Sys_Setup.ini" [member]: the editor's remembered defaults.
struct MemberEditorDefaults
{
    bool male = true;        // sex
    int calendar = 0;        // birthday
    bool printMember = false;
    bool next = false;       // membernext
    static MemberEditorDefaults read();
    static void writeSex(bool male);
    static void writeCalendar(int calendar);
    static void writeNext(bool next);
};
