/*
 * Turns a money method's CBOR answer into AnsweredFigures one part at a time. Member, Bill and
 * TopUp are maps read through Part, which notes any field of the wrong kind. Lines is a data
 * packet that is loaded once as a check. A part is known only when it is present and every checked
 * field had the right kind; an absent or spoiled part keeps known false, so the caller queries
 * instead. The parts are independent: a bad Bill leaves Member as it was read.
 */
#include "core/logic/session/AnsweredFigures.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/rpc/Values.h"
#include "platform/text/Error.h"

#include <algorithm>
#include <limits>

namespace {

// A part of the answer; a figure of the wrong kind makes the whole part unknown, so that the
// caller reads it instead of printing a figure it cannot trust.
class Part
{
public:
    // A missing name, or a value that is not a map, gives an empty map, which present() treats as
    // absent.
    Part(const QCborMap &answer, const char *name) : m_map(answer.value(QLatin1String(name)).toMap()) {}
    bool present() const { return !m_map.isEmpty(); }
    QCborValue value(const char *name) const { return m_map.value(QLatin1String(name)); }
    bool ok() const { return m_ok; }

    QString text(const char *name)
    {
        const QCborValue v = m_map.value(QLatin1String(name));
        // m_ok only ever goes from true to false, so one bad field spoils the whole part; the text
        // is still returned, empty for a value that is not a string.
        m_ok = m_ok && v.isString();
        return v.toString();
    }
    Currency money(const char *name)
    {
        try {
            // A value toCurrency cannot convert throws PlatformError; that marks the part bad and
            // yields a default Currency.
            return RpcValue::toCurrency(m_map.value(QLatin1String(name)));
        } catch (const PlatformError &) {
            m_ok = false;
            return {};
        }
    }
    int count(const char *name)
    {
        const QCborValue v = m_map.value(QLatin1String(name));
        m_ok = m_ok && v.isInteger();
        // An integer beyond int's range is held at the bound rather than wrapped, e.g. 3000000000
        // becomes 2147483647; a value that is not an integer marks the part bad.
        constexpr qint64 lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
        return int(std::clamp<qint64>(v.toInteger(), lo, hi));
    }

private:
    QCborMap m_map;
    bool m_ok = true;
};

} // namespace

AnsweredFigures AnsweredFigures::of(const QCborMap &answer)
{
    AnsweredFigures f;
    if (Part m(answer, "Member"); m.present()) {
        AnsweredMember &a = f.member;
        a.id = m.text("M_id");
        a.name = m.text("M_Name");
        a.tel = m.text("M_Tel");
        // An address the answer lacks is read by the receipt that prints it.
        if (const QCborValue address = m.value("M_Address"); address.isString()) {
            a.address = address.toString();
            a.addressKnown = true;
        }
        a.balance = m.money("M_Money");
        a.consumed = m.money("M_Consume");
        a.points = m.count("M_Integral");
        a.uses = m.count("M_Degree");
        a.known = m.ok();
    }
    if (Part b(answer, "Bill"); b.present()) {
        AnsweredBill &a = f.bill;
        a.id = b.text("Consume_id");
        a.total = b.money("Consume_Money");
        a.cash = b.money("Cash");
        a.stored = b.money("Reserve");
        a.card = b.money("Credit_Card");
        a.pointsPaid = b.count("R_Integral");
        a.points = b.count("Integral");
        a.voucher = b.money("FK_Djq");
        a.alipay = b.money("FK_Zfb");
        a.wechat = b.money("FK_Wx");
        a.other = b.money("FK_Qt");
        a.uses = b.count("Consume_Degree");
        a.known = b.ok();
    }
    if (Part t(answer, "TopUp"); t.present()) {
        AnsweredTopUp &a = f.topUp;
        a.paid = t.money("M_Money");
        a.bonus = t.money("Preferential_Money");
        a.uses = t.count("M_Degree");
        a.points = t.count("Integral");
        a.known = t.ok();
    }
    // Without a "Lines" key, lines stay unknown.
    if (const QCborValue lines = answer.value(QLatin1String("Lines")); !lines.isUndefined()) {
        // A packet that does not load is not printed from: the receipt reads its lines.
        try {
            const QByteArray packet = RpcValue::toPacket(lines);
            TClientDataSet check;
            check.SetData(packet);
            // known follows whether the test load left the dataset active; a conversion error
            // skips both assignments.
            f.lines.known = check.Active();
            f.lines.packet = packet;
        } catch (const PlatformError &) {
        }
    }
    return f;
}
