#include "reports/logic/Comprehensive.h"

#include "core/logic/session/U_Public.h"
#include "core/logic/sms/SmsSettings.h"
#include "core/logic/sms/U_SMS.h"
#include "platform/ini/IniFile.h"
#include "platform/msg/Msg.h"
#include "platform/text/TextFormat.h"

using Part = BusinessFigures::Part;

namespace Comprehensive {

namespace {

const QString Section = QStringLiteral("Tel");
const QString Key = QStringLiteral("Tel");
QString iniFile() { return DataFile(QStringLiteral("SysSetup.ini")); }

BusinessTexts::Line stockLine(const char *key, const char *caption)
{
    return {QLatin1String(key), QString::fromUtf8(caption), false, Part::Stock};
}

} // namespace

const QList<BusinessTexts::Block> &blocks()
{
    static const QList<BusinessTexts::Block> all = [] {
        const QList<BusinessTexts::Block> &handover = BusinessTexts::handoverBlocks();
        QList<BusinessTexts::Block> b = handover.mid(0, 3);
        for (BusinessTexts::Block &block : b)
            block.title = block.title.trimmed();
        b << BusinessTexts::Block{QStringLiteral("库存情况"),
                                  {stockLine("KCZS", "库存总数："), stockLine("CBZJ", "成本总价："),
                                   stockLine("XSZJ", "销售总价：")}};
        b << BusinessTexts::Block{QStringLiteral("综合费用统计"), handover.value(3).lines};
        return b;
    }();
    return all;
}

const QList<Part> &parts()
{
    static const QList<Part> all = BusinessFigures::parts() + QList<Part>{Part::Stock};
    return all;
}

QString operatorOf(const QString &listText) { return listText == AllOperators ? QString() : listText; }

ShiftHandover::Labels openingLabels()
{
    ShiftHandover::Labels labels(blocks());
    labels.update(BusinessFigures(), parts());
    return labels;
}

void update(ShiftHandover::Labels &labels, const BusinessFigures &figures, const QList<Part> &read, bool costShown)
{
    labels.update(figures, read);
    if (!costShown && read.contains(Part::Stock))
        labels.setText(QStringLiteral("CBZJ"), QStringLiteral("0.00元"));
}

BusinessPeriod presetPeriod(Preset preset, const QDate &today)
{
    QDate first = today;
    switch (preset) {
    case Preset::Today:
        break;
    case Preset::ThisWeek:
        first = today.addDays(1 - today.dayOfWeek());
        break;
    case Preset::ThisMonth:
        first = QDate(today.year(), today.month(), 1);
        break;
    case Preset::ThisYear:
        first = QDate(today.year(), 1, 1);
        break;
    }
    return {QDateTime(first, QTime(0, 0, 0)), QDateTime(today, QTime(23, 59, 59))};
}

BusinessPeriod openingPeriod(const QDateTime &now)
{
    const QTime time(now.time().hour(), now.time().minute(), now.time().second());
    return {QDateTime(now.date().addMonths(-1), time), QDateTime(now.date(), time)};
}

QString ownerPhone() { return IniFile(iniFile()).readString(Section, Key, QString()); }

void setOwnerPhone(const QString &phone)
{
    IniFile ini(iniFile());
    ini.writeString(Section, Key, phone.trimmed());
}

QString ownerMessage(const QDate &from, const QDate &to, const ShiftHandover::Labels &labels)
{
    return QStringLiteral("查询日期:") + TextFormat::dateText(from) + QStringLiteral("至") + TextFormat::dateText(to)
           + QStringLiteral(",现-金收入:") + labels.text(QStringLiteral("XJXFHJ")) + QStringLiteral(",信-用-卡收入:")
           + labels.text(QStringLiteral("XYKXF")) + QStringLiteral(",储值卡消费:") + labels.text(QStringLiteral("CZKXF"));
}

bool sendOwnerSms(const QString &numbers, const QString &message)
{
    const QString tel = numbers.trimmed();
    const QString text = message.trimmed();
    QString failed, result;
    const bool sent = SMS_Send(tel, text, failed, result) == 0;
    Msg::Info(sent ? SmsText::SendDone : QStringLiteral("发送失败:\r") + result);
    TUpdate_SMS row;
    row.Tel = tel;
    row.nr = text;
    row.zt = result;
    row.sl = 1;
    row.bz = OwnerSmsNote;
    Update_SMS(row);
    return sent;
}

} // namespace Comprehensive
