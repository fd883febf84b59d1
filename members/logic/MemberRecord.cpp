/*
 * Covers the member editor's record work. CheckMember runs the save checks that need no server;
 * the first failing one returns the message and the control to focus. MemberPacket lays out a
 * one-row TClientDataSet from Layout, fills it from the form and returns its data, which
 * SaveMemberPacket passes to Update_Member_PC. FormOfRow goes the other way, reading a member row
 * and its sub-card rows back into a form. MemberEditorDefaults reads the [member] section of
 * Sys_Setup.ini, and each of its writers opens, writes and saves the file on its own.
 */
#include "members/logic/MemberRecord.h"

#include "core/logic/session/Folders.h"
#include "core/logic/session/Gateway.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Gbk.h"
#include "platform/text/TextFormat.h"

namespace {

const QString Section = QStringLiteral("member");
// Used both as the C_M_ID field size in Layout and as the limit in CheckMember, so the two cannot
// drift apart; SexWidth does the same for M_Sex.
constexpr int SubCardListWidth = 1000;
constexpr int SexWidth = 50;

QString settingsFile() { return DataFile(QStringLiteral("Sys_Setup.ini")); }

MemberCheck refuse(MemberCheck::Field field, const QString &caption, const QString &message)
{
    return MemberCheck{field, caption, message};
}

// Example: "A1\n\n B2 \n" gives "A1\r\nB2". The width check and the packet both use this text, so
// the check measures exactly what is sent.
QString subCardField(const QString &list) { return SubCardLines(list).join(QStringLiteral("\r\n")); }

// The packet's texts beside the control each comes from, with their widths in bytes.
struct Width
{
    // A pointer to a MemberForm member, read in CheckMember as f.*value. Each bytes value equals
    // the size of the matching field in Layout.
    QString MemberForm::*value;
    int bytes;
    const char *caption;
    MemberCheck::Field field;
};
const Width Widths[] = {
    {&MemberForm::cardNo, 50, "会员卡号", MemberCheck::Field::CardNo},
    {&MemberForm::useId, 50, "卡内号", MemberCheck::Field::UseId},
    {&MemberForm::name, 50, "会员姓名", MemberCheck::Field::Name},
    {&MemberForm::pass, 50, "会员密码", MemberCheck::Field::Pass},
    {&MemberForm::tel, 100, "联系电话", MemberCheck::Field::Tel},
    {&MemberForm::credentials, 150, "证件号码", MemberCheck::Field::Credentials},
    {&MemberForm::address, 200, "联系地址", MemberCheck::Field::Address},
    {&MemberForm::staff, 50, "经办员工", MemberCheck::Field::Staff},
};

struct PacketField
{
    const char *name;
    FieldType type;
    int size;
};
// Order matters: OpenID and NickName must stay the last two entries, because MemberPacket drops
// the last two for an import. M_Shorthand, Remain_Money, EndConsume, UpdateZT and Chain_IC are
// declared but given no value here.
const PacketField Layout[] = {
    {"M_id", FieldType::String, 50},        {"M_Name", FieldType::String, 50},      {"M_Shorthand", FieldType::String, 50},
    {"Add_Data", FieldType::String, 50},    {"C_R_Name", FieldType::String, 50},    {"C_B_Name", FieldType::String, 50},
    {"C_D_Name", FieldType::String, 50},    {"M_Integral", FieldType::Integer, 0},  {"M_Money", FieldType::Currency, 0},
    {"M_Consume", FieldType::Currency, 0},  {"M_Degree", FieldType::Integer, 0},    {"M_Tel", FieldType::String, 100},
    {"M_Address", FieldType::String, 200},  {"M_Credentials", FieldType::String, 150}, {"M_State", FieldType::Integer, 0},
    {"M_Bz", FieldType::Memo, 0},           {"M_Sex", FieldType::String, SexWidth}, {"M_Birthday", FieldType::String, 50},
    {"BirState", FieldType::Integer, 0},    {"End_Data", FieldType::String, 50},    {"AutoUp", FieldType::Boolean, 0},
    {"Use_ID", FieldType::String, 50},      {"M_Pass", FieldType::String, 50},      {"U_Name", FieldType::String, 50},
    {"M_Introducer", FieldType::String, 50}, {"Remain_Money", FieldType::Currency, 0}, {"EndConsume", FieldType::String, 50},
    {"UpdateZT", FieldType::Integer, 0},    {"C_Name", FieldType::String, 50},      {"Chain_IC", FieldType::String, 100},
    {"ygmc", FieldType::String, 50},        {"zt", FieldType::Integer, 0},          {"C_M_ID", FieldType::String, SubCardListWidth},
    {"OpenID", FieldType::String, 50},      {"NickName", FieldType::String, 50},
};

} // namespace

// Example: (2,29) gives "02-29" with ok true; (2,30) or (0,5) give '' with ok false; (0,0) gives
// '' with ok true.
QString BirthdayText(int month, int day, bool *ok)
{
    *ok = true;
    if (month == 0 && day == 0)
        return QString();
    if (!QDate(2000, month, day).isValid()) {
        *ok = false;
        return QString();
    }
    return QStringLiteral("%1-%2").arg(month, 2, 10, QLatin1Char('0')).arg(day, 2, 10, QLatin1Char('0'));
}

QStringList SubCardLines(const QString &list)
{
    QStringList out;
    // trimmed also strips a trailing '\r', so lists with CRLF line ends split correctly.
    for (const QString &line : list.split(QLatin1Char('\n'))) {
        const QString card = line.trimmed();
        if (!card.isEmpty())
            out << card;
    }
    return out;
}

MemberCheck CheckMember(const MemberForm &f)
{
    using F = MemberCheck::Field;
    using namespace MemberEditorText;
    // The checks run in order and the first failure wins, so the focused control is that of the
    // earliest problem.
    if (f.cardNo.trimmed().isEmpty())
        return refuse(F::CardNo, SystemInfo, CardNoEmpty);
    if (f.name.trimmed().isEmpty())
        return refuse(F::Name, SystemInfo, NameEmpty);
    // Refused only when all three types are "不使用" (empty).
    if (f.rebate.isEmpty() && f.bank.isEmpty() && f.degree.isEmpty())
        return refuse(F::Rebate, SystemInfo, NoCardKind);
    // The two passwords are compared exactly as typed.
    if (f.pass != f.confirm)
        return refuse(F::Confirm, Error, PasswordsDiffer);
    bool ok = false;
    // Only ok is used here; the text itself is built again in MemberPacket.
    BirthdayText(f.month, f.day, &ok);
    if (!ok)
        return refuse(F::Month, Error, BadBirthday);
    for (const Width &w : Widths) {
        const QString text = (f.*w.value).trimmed();
        // Widths are counted in GBK bytes, with a Chinese character taking two. For example, a
        // 26-character Chinese name is 52 bytes and is refused against the limit of 50.
        if (Gbk::width(text) > w.bytes)
            return refuse(w.field, Error, QStringLiteral("%1不能超过%2个字节（一个汉字占两个字节），请重新输入！")
                                              .arg(QString::fromUtf8(w.caption)).arg(w.bytes));
    }
    // Only an imported row sets sexAsRead; otherwise the sex sent is one of the two fixed texts.
    if (f.sexAsRead && Gbk::width(*f.sexAsRead) > SexWidth)
        return refuse(F::Sex, Error, QStringLiteral("会员性别不能超过%1个字节（一个汉字占两个字节），请重新输入！").arg(SexWidth));
    if (Gbk::width(subCardField(f.subCards)) > SubCardListWidth)
        return refuse(F::SubCards, Error, QStringLiteral("子卡号太多：全部子卡号不能超过%1个字节，请减少子卡号！").arg(SubCardListWidth));
    return {};
}

QString CredentialsSQL(const MemberForm &f)
{
    // The number is matched untrimmed. In edit mode the member's own card is excluded, so keeping
    // an unchanged number finds no clash.
    QString sql = QStringLiteral("select M_id from Member where M_Credentials=%1").arg(QuotedStr(f.credentials));
    if (f.editMode)
        sql += QStringLiteral(" and M_id<>%1").arg(QuotedStr(f.cardNo.trimmed()));
    return sql;
}

// A balance typed while no stored-value type is chosen is sent as zero; SentUses treats the count
// type the same way.
Currency SentBalance(const MemberForm &f) { return f.bank.isEmpty() ? Currency() : f.balance; }
int SentUses(const MemberForm &f) { return f.degree.isEmpty() ? 0 : f.uses; }

QByteArray MemberPacket(const MemberForm &f, const QString &czy, const QString &chainName, MemberPacketKind kind)
{
    const bool weChat = kind == MemberPacketKind::Editor;
    TClientDataSet cds;
    // The pointer comparison keeps every field for the editor; for an import it stops before the
    // final two (OpenID, NickName).
    for (const PacketField &p : Layout)
        if (weChat || &p < std::end(Layout) - 2)
            cds.AddFieldDef(QLatin1String(p.name), p.type, p.size);
    cds.CreateDataSet();
    cds.Append();
    // FieldByName looks fields up by name, so every name set below must be in Layout. That is why
    // OpenID and NickName are set only when weChat is true.
    auto text = [&](const char *name, const QString &v) { cds.FieldByName(QLatin1String(name)).SetAsString(v); };
    auto number = [&](const char *name, int v) { cds.FieldByName(QLatin1String(name)).SetAsInteger(v); };
    // ok is ignored because CheckMember has already refused a birthday that forms no date.
    bool ok = false;
    text("M_id", f.cardNo.trimmed());
    text("M_Name", f.name.trimmed());
    text("Add_Data", TextFormat::dateText(f.joinDate));
    text("C_R_Name", f.rebate);
    text("C_B_Name", f.bank);
    text("C_D_Name", f.degree);
    number("M_Integral", f.points);
    cds.FieldByName(QStringLiteral("M_Money")).SetAsCurrency(SentBalance(f));
    number("M_Degree", SentUses(f));
    text("M_Tel", f.tel);
    text("M_Address", f.address);
    text("M_Credentials", f.credentials);
    number("M_State", f.disabled ? 1 : 0);
    text("M_Bz", f.remark.trimmed());
    // An imported sex cell, when present, takes precedence over the form's female flag.
    text("M_Sex", f.sexAsRead ? *f.sexAsRead : f.female ? MemberEditorText::Female : MemberEditorText::Male);
    text("M_Birthday", BirthdayText(f.month, f.day, &ok));
    number("BirState", f.calendar);
    // With expiry off, End_Data is sent empty and the stored expiry date is dropped.
    text("End_Data", f.expiryOn ? TextFormat::dateText(f.expiry) : QString());
    cds.FieldByName(QStringLiteral("AutoUp")).SetAsBoolean(f.autoUp);
    text("Use_ID", f.useId.trimmed());
    text("M_Pass", f.pass.trimmed());
    text("U_Name", czy);
    text("M_Introducer", f.introducer);
    text("C_Name", chainName);
    text("ygmc", f.staff);
    // zt tells the server 1 for an edit and 0 for a new member.
    number("zt", f.editMode ? 1 : 0);
    text("C_M_ID", subCardField(f.subCards));
    if (weChat) {
        text("OpenID", f.openId);
        text("NickName", f.nickName);
    }
    cds.Post();
    return cds.Data();
}

bool SaveMemberPacket(const QByteArray &packet)
{
    return TypedCall(ResultRule::ResultStr, [&](TServerMethods1Client &s, QString &text) { return s.Update_Member_PC(text, packet); });
}

TPrintXP_Member_Money OpeningReceipt(const MemberForm &f)
{
    // knje and jfje both carry SentBalance, so a member without a stored-value type prints zero.
    TPrintXP_Member_Money rec;
    rec.hykh = f.cardNo.trimmed();
    rec.hyxm = f.name;
    rec.knje = SentBalance(f);
    rec.hycs = 0;
    rec.jfje = SentBalance(f);
    rec.yhje = Currency();
    rec.jfzt = 1;
    rec.cs = 0;
    return rec;
}

QString MemberRowSQL(const QString &mId)
{
    return QStringLiteral("select * from Member where M_id=%1").arg(QuotedStr(mId));
}

QString SubCardsSQL(const QString &mId)
{
    return QStringLiteral("select C_M_ID from Child_Member where M_ID=%1").arg(QuotedStr(mId));
}

QString IntroducerSQL(const QString &text, const QString &self)
{
    QStringList where;
    // The text goes into the pattern unescaped, so "%" and "_" typed here act as wildcards. With
    // empty text and self, the query selects every member.
    if (!text.isEmpty()) {
        const QString like = QuotedStr(QLatin1Char('%') + text + QLatin1Char('%'));
        where << QStringLiteral("(M_id like %1 or M_Name like %1 or M_Shorthand like %1)").arg(like);
    }
    if (!self.isEmpty())
        where << QStringLiteral("M_id<>%1").arg(QuotedStr(self));
    QString sql = QStringLiteral("select M_id,M_Name,C_B_Name,C_D_Name,C_R_Name,M_Degree from Member");
    if (!where.isEmpty())
        sql += QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
    return sql;
}

MemberForm FormOfRow(TClientDataSet &row, TClientDataSet &subCards)
{
    auto s = [&](const char *name) { return row.FieldByName(QLatin1String(name)).AsString(); };
    auto n = [&](const char *name) { return row.FieldByName(QLatin1String(name)).AsInteger(); };
    MemberForm f;
    f.editMode = true;
    f.cardNo = s("M_id");
    f.useId = s("Use_ID");
    f.name = s("M_Name");
    // Only the first ten characters are read as yyyy-MM-dd; an unreadable date falls back to
    // today.
    const QDate joined = QDate::fromString(s("Add_Data").left(10), QStringLiteral("yyyy-MM-dd"));
    f.joinDate = joined.isValid() ? joined : QDate::currentDate();
    f.rebate = s("C_R_Name");
    f.bank = s("C_B_Name");
    f.degree = s("C_D_Name");
    f.points = n("M_Integral");
    f.balance = row.FieldByName(QStringLiteral("M_Money")).AsCurrency();
    f.uses = n("M_Degree");
    f.pass = f.confirm = s("M_Pass");
    f.autoUp = row.FieldByName(QStringLiteral("AutoUp")).AsBoolean();
    f.disabled = n("M_State") != 0;
    const QString end = s("End_Data");
    // The default expiry is a year from today; expiryOn is set only when End_Data parses as a
    // date.
    f.expiry = QDate::currentDate().addDays(365);
    if (!end.isEmpty()) {
        const QDate d = QDate::fromString(end.left(10), QStringLiteral("yyyy-MM-dd"));
        f.expiryOn = d.isValid();
        if (d.isValid())
            f.expiry = d;
    }
    f.female = s("M_Sex") == MemberEditorText::Female;
    // Any BirState other than 1 is read as 0.
    f.calendar = n("BirState") == 1 ? 1 : 0;
    const QString birthday = s("M_Birthday");
    if (!birthday.isEmpty()) {
        // The value is read by position as "mm-dd": "03-15" gives month 3, day 15. Parts that are
        // not numbers become 0.
        f.month = birthday.mid(0, 2).toInt();
        f.day = birthday.mid(3, 2).toInt();
    }
    f.tel = s("M_Tel");
    f.credentials = s("M_Credentials");
    f.address = s("M_Address");
    f.remark = s("M_Bz");
    f.staff = s("ygmc");
    f.openId = s("OpenID");
    f.nickName = s("NickName");
    f.introducer = s("M_Introducer");
    QStringList cards;
    // An inactive sub-card dataset gives an empty list. The cards are joined with '\n', the
    // separator SubCardLines splits on.
    if (subCards.Active())
        for (subCards.First(); !subCards.Eof(); subCards.Next())
            cards << subCards.Fields(0).AsString();
    f.subCards = cards.join(QLatin1Char('\n'));
    return f;
}

MemberEditorDefaults MemberEditorDefaults::read()
{
    IniFile ini(settingsFile());
    MemberEditorDefaults d;
    d.male = ini.readBool(Section, QStringLiteral("sex"), true);
    // Any stored value other than 1 becomes 0, so calendar stays 0 or 1.
    d.calendar = ini.readInteger(Section, QStringLiteral("birthday"), 0) == 1 ? 1 : 0;
    d.printMember = ini.readBool(Section, QStringLiteral("print_member"), false);
    d.next = ini.readBool(Section, QStringLiteral("membernext"), false);
    return d;
}

void MemberEditorDefaults::writeSex(bool male)
{
    IniFile ini(settingsFile());
    ini.writeBool(Section, QStringLiteral("sex"), male);
    ini.save();
}

void MemberEditorDefaults::writeCalendar(int calendar)
{
    IniFile ini(settingsFile());
    ini.writeInteger(Section, QStringLiteral("birthday"), calendar);
    ini.save();
}

void MemberEditorDefaults::writeNext(bool next)
{
    IniFile ini(settingsFile());
    ini.writeBool(Section, QStringLiteral("membernext"), next);
    ini.save();
}
