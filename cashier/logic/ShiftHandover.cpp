/*
 * Keeps the handover figures' texts and turns them into output. Labels starts every key of its
 * blocks at "0" and, after a query, overwrites only the lines whose part was read, plus every
 * derived total, so a part that was not read keeps its earlier text. ticket lays out three fixed
 * blocks of caption and text, encodes them as GBK and repeats the copy. templateVariables adds the
 * period and the operator to every text. print chooses between the template preview and the raw
 * ticket from the [printer] settings.
 */
#include "cashier/logic/ShiftHandover.h"

#include "core/logic/print/U_Print.h"
#include "core/logic/print/U_Print_Raw.h"
#include "core/logic/session/U_Public.h"
#include "platform/ini/IniFile.h"
#include "platform/msg/Msg.h"
#include "platform/report/Report.h"
#include "platform/text/Gbk.h"
#include "platform/text/TextFormat.h"

#include <algorithm>

namespace ShiftHandover {

namespace {

// Upper bounds for the copies and the trailing feeds. A negative value clamps to 0, so copies 0
// gives an empty ticket.
constexpr int MaxCopies = 99;
constexpr int MaxFeeds = 255;

const QString Stars = QStringLiteral("**********");

} // namespace

Labels::Labels(const QList<BusinessTexts::Block> &blocks) : m_blocks(blocks)
{
    // A key that appears in several blocks is inserted once, since the map holds one text per key.
    for (const BusinessTexts::Block &block : m_blocks)
        for (const BusinessTexts::Line &line : block.lines)
            m_texts.insert(line.key, QStringLiteral("0"));
}

void Labels::update(const BusinessFigures &figures, const QList<BusinessFigures::Part> &read)
{
    const QMap<QString, QString> now = BusinessTexts::texts(figures);
    // A line is refreshed when it is a derived total or its part is in `read`. If Purchases
    // failed, its lines keep their texts, while a total such as a stock total is recomputed from
    // the figures as they stand.
    for (const BusinessTexts::Block &block : m_blocks)
        for (const BusinessTexts::Line &line : block.lines)
            if (line.derived || read.contains(line.part))
                m_texts.insert(line.key, now.value(line.key));
}

QString periodText(const QDateTime &at) { return TextFormat::dateTimeText(at); }

QByteArray ticket(const Labels &labels, const QDateTime &from, const QDateTime &to, int copies, int blankLines)
{
    // The ticket's lines: a caption of the window directly followed by its value.
    const auto captionOf = [](const QString &key) {
        // Captions always come from the handover blocks, not from the Labels' own blocks. An
        // unknown key gives an empty caption, so its line is the value alone.
        for (const BusinessTexts::Block &block : BusinessTexts::handoverBlocks())
            for (const BusinessTexts::Line &line : block.lines)
                if (line.key == key)
                    return line.caption;
        return QString();
    };
    QStringList lines;
    lines << QStringLiteral("交班小票") << QStringLiteral("交班时间:") + periodText(from) << QStringLiteral("至:") + periodText(to);
    const auto block = [&](const QString &title, std::initializer_list<const char *> keys) {
        lines << Stars + title + Stars;
        for (const char *key : keys)
            lines << captionOf(QLatin1String(key)) + labels.text(QLatin1String(key));
    };
    block(QStringLiteral("会员消费情况"), {"XFDS", "CZKXF", "XJXF", "XYKXF", "JFXF", "HYTHDS", "CZKTH", "XJTH", "XYKTH",
                                           "JFTH", "JCDS", "JCKXF", "GDJE", "MLJE"});
    block(QStringLiteral("会员交费情况"), {"CZJF", "JCJF", "YHJE", "JFJEHJ"});
    block(QStringLiteral("综合消费统计"), {"XJXFHJ", "CZKHJ", "XYKHJ", "QTHJ", "WXHJ", "DJQHJ", "ZFBHJ", "YYHJ"});
    lines << QString(32, u'*');

    QByteArray copy;
    for (const QString &line : lines)
        copy += Gbk::encode(line) + '\n';
    // With 3 lines, blankLines 2 and copies 2, one copy is 3 lines plus 2 feeds, and the result is
    // that copy twice. blankLines 300 becomes 255.
    copy += QByteArray(std::clamp(blankLines, 0, MaxFeeds), '\n');
    return copy.repeated(std::clamp(copies, 0, MaxCopies));
}

QHash<QString, QString> templateVariables(const Labels &labels, const QDateTime &from, const QDateTime &to,
                                          const QString &operatorLabel)
{
    QHash<QString, QString> v;
    // The figure texts go in first, so RQ1, RQ2 and CZY inserted afterwards win over any figure
    // with the same key.
    for (auto it = labels.texts().begin(); it != labels.texts().end(); ++it)
        v.insert(it.key(), it.value());
    v.insert(QStringLiteral("RQ1"), periodText(from));
    v.insert(QStringLiteral("RQ2"), periodText(to));
    v.insert(QStringLiteral("CZY"), operatorLabel);
    return v;
}

void previewTemplate(const Labels &labels, const QDateTime &from, const QDateTime &to, const QString &operatorLabel)
{
    Report report;
    // If the template does not load, its error is shown and nothing is previewed.
    if (!report.loadFromFile(SuppliedFile(TemplateFile))) {
        Msg::Info(report.errorString());
        return;
    }
    const QHash<QString, QString> vars = templateVariables(labels, from, to, operatorLabel);
    for (auto it = vars.begin(); it != vars.end(); ++it)
        report.setVariable(it.key(), it.value());
    report.showPreview();
}

void print(const Labels &labels, const QDateTime &from, const QDateTime &to, const QString &operatorLabel)
{
    const IniFile ini(DataFile(QStringLiteral("Sys_Setup.ini")));
    const QString section = QStringLiteral("printer");
    // A missing qydyj_YN reads as false, which means nothing is printed at all.
    if (!ini.readBool(section, QStringLiteral("qydyj_YN"), false))
        return;
    // A dyfs of 0, or a missing dyfs, means template mode.
    if (ini.readInteger(section, QStringLiteral("dyfs"), 0) == 0) {
        previewTemplate(labels, from, to, operatorLabel);
        return;
    }
    TPrint_Record rec;
    Get_Print_Record(rec);
    // The print record's fs is used as the copy count and its XP_KH as the trailing line feeds,
    // both clamped by ticket.
    RawReceipt::send(rec.P_Name, ticket(labels, from, to, rec.fs, rec.XP_KH), DocumentName);
}

} // namespace ShiftHandover
