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
    text.replace(QChar(0x2ED4), QChar(0x95E8)).replace(QChar(0x2EDA), QChar(0x9875));
    for (QChar &c : text)
        if (c.unicode() >= 0x2F00 && c.unicode() <= 0x2FDF)   // Kangxi radicals
            c = QString(c).normalized(QString::NormalizationForm_KC).at(0);
    return text;
}
