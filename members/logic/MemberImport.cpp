#include "members/logic/MemberImport.h"

#include "core/logic/session/Gateway.h"

#include <QDate>

#include <cmath>
#include <limits>

namespace {

QString cell(const QStringList &cells, int column) { return cells.value(column - 1); }

// A whole number; an empty cell counts as 0.
bool whole(const QStringList &cells, int column, const char *caption, int &out, QString &failure)
{
    const QString text = cell(cells, column).trimmed();
    out = 0;
    if (text.isEmpty())
        return true;
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (ok && std::isfinite(v) && v == std::floor(v) && std::fabs(v) <= std::numeric_limits<int>::max()) {
        out = int(v);
        return true;
    }
    failure = QStringLiteral("%1“%2”不是整数").arg(QString::fromUtf8(caption), text);
    return false;
}

// Year-month-day with "-" (a date cell reads so too, with the time of day after a blank).
// Anything else leaves the member without a birthday: the rest of the row is still good.
void birthday(const QString &cellText, MemberForm &m, QString *note)
{
    const QString text = cellText.trimmed();
    if (text.isEmpty())
        return;
    const QDate d = QDate::fromString(text.section(u' ', 0, 0), QStringLiteral("yyyy-M-d"));
    if (!d.isValid()) {
        if (note)
            *note = QStringLiteral("会员生日“%1”不是正确的日期（年-月-日），没有导入生日").arg(text);
        return;
    }
    m.month = d.month();
    m.day = d.day();
}

} // namespace

// The points, the balance and the uses are figures.
ImportWorkbook OpenMemberWorkbook(const QString &path)
{
    return OpenImportWorkbook(path, MemberImportText::SheetName, {4, 5, 7});
}

ImportTemplate MemberImportTemplate()
{
    // Column 7 is not read. The example's card number holds a letter: the shop's own
    // numbering proposes digits only, so the template imports as it stands on any shop,
    // a new one (whose first number is 00001) or the demo shop alike.
    const QVariantList headings{QStringLiteral("会员卡号"), QStringLiteral("会员姓名"), QStringLiteral("会员性别"),
                                QStringLiteral("会员生日"), QStringLiteral("会员积分"), QStringLiteral("卡内金额"),
                                QStringLiteral("备用（不导入）"), QStringLiteral("可用次数"), QStringLiteral("联系电话"),
                                QStringLiteral("联系地址"), QStringLiteral("证件号码"), QStringLiteral("备注信息")};
    const QVariantList example{MemberImportText::TemplateCard, QStringLiteral("示例会员"), QStringLiteral("男"),
                               QStringLiteral("1990-05-20"), 100, 0, QString(), 0, QStringLiteral("13800000000"),
                               QStringLiteral("人民路1号"), QString(), QStringLiteral("示例，导入前请换成自己的会员")};
    return {MemberImportText::SheetName, {headings, example}};
}

bool ImportedMember(const QStringList &cells, const ImportCardTypes &types, MemberForm &member, QString &failure,
                    QString *note)
{
    MemberForm m;
    m.cardNo = cell(cells, 1).trimmed();
    m.name = cell(cells, 2);
    m.rebate = types.rebate;
    m.bank = types.bank;
    m.degree = types.degree;
    m.autoUp = false;
    m.sexAsRead = cell(cells, 3);
    QString birthdayNote;
    birthday(cell(cells, 4), m, &birthdayNote);
    if (!whole(cells, 5, "会员积分", m.points, failure))
        return false;
    const QString money = cell(cells, 6).trimmed();
    if (!money.isEmpty() && !Currency::fromString(money, &m.balance)) {
        failure = QStringLiteral("卡内金额“%1”不是数字").arg(money);
        return false;
    }
    if (!whole(cells, 8, "可用次数", m.uses, failure))
        return false;
    m.tel = cell(cells, 9);
    m.address = cell(cells, 10);
    m.credentials = cell(cells, 11);
    m.remark = cell(cells, 12);
    if (const MemberCheck check = CheckMember(m); !check) {
        failure = check.message;
        return false;
    }
    // The packet sends a balance only with a stored-value type and uses only with a count
    // type: a row holding them without the type is refused rather than imported without them.
    if (SentBalance(m) != m.balance) {
        failure = QStringLiteral("没有选择储值卡类型，不能导入卡内金额");
        return false;
    }
    if (SentUses(m) != m.uses) {
        failure = QStringLiteral("没有选择计次卡类型，不能导入可用次数");
        return false;
    }
    member = m;
    if (note)
        *note = birthdayNote;
    return true;
}

MemberImport::MemberImport(QList<QStringList> rows, ImportCardTypes types, QString czy, QString chain)
    : RowImport(std::move(rows), QStringLiteral("会员"), QStringLiteral("人")), m_types(std::move(types)),
      m_czy(std::move(czy)), m_chain(std::move(chain))
{
}

QString MemberImport::send(const QStringList &cells, qsizetype index)
{
    // Row numbers as the workbook shows them: the headings are row 1.
    const QString card = cell(cells, 1).trimmed();
    const auto first = m_seen.constFind(card.toLower());
    if (first != m_seen.cend())
        return QStringLiteral("会员卡号“%1”与第%2行重复").arg(card).arg(*first + 2);
    m_seen.insert(card.toLower(), index);
    QString failure, note;
    MemberForm member;
    if (!ImportedMember(cells, m_types, member, failure, &note))
        return failure;
    try {
        const QByteArray packet = MemberPacket(member, m_czy, m_chain, MemberPacketKind::Import);
        TypedCall(ResultRule::ResultStr, [&](TServerMethods1Client &s, QString &r) { return s.Update_Member_PC(r, packet); },
                  failure);
    } catch (const PlatformError &e) {
        failure = GatewayText::LocalPrefix + e.message();
    }
    if (failure.isEmpty())
        noteRow(note);
    return failure;
}
