#pragma once
// The text of a PDF as pdftotext reads it (page breaks as form feeds).

#include <QProcess>
#include <QString>

// pdftotext reads a few glyphs of the CJK font that the unified ideographs share with the
// radical blocks as the radical; those are mapped back.
inline QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext failed: %1>").arg(QString::fromUtf8(p.readAllStandardError()));
    QString text = QString::fromUtf8(p.readAllStandardOutput());
    // The simplified-radical forms of the characters they stand for.
    static const char16_t radicals[][2] = {
        {0x2EC5, u'见'}, {0x2EC6, u'角'}, {0x2EC9, u'贝'}, {0x2ECB, u'车'}, {0x2ED3, u'长'}, {0x2ED4, u'门'},
        {0x2ED9, u'韦'}, {0x2EDA, u'页'}, {0x2EDB, u'风'}, {0x2EDC, u'飞'}, {0x2EE2, u'马'}, {0x2EE5, u'鱼'},
        {0x2EE6, u'鸟'}, {0x2EE7, u'卤'}, {0x2EE8, u'麦'}, {0x2EE9, u'黄'}, {0x2EEC, u'齐'}, {0x2EEE, u'齿'},
        {0x2EF0, u'龙'}, {0x2EF3, u'龟'},
    };
    for (const auto &r : radicals)
        text.replace(QChar(r[0]), QChar(r[1]));
    for (QChar &c : text)
        if (c.unicode() >= 0x2F00 && c.unicode() <= 0x2FDF)   // Kangxi radicals
            c = QString(c).normalized(QString::NormalizationForm_KC).at(0);
    return text;
}
