#pragma once
// What the shift handover window shows and prints: its figures' texts ("0" until the first
// query; a part whose query failed keeps its texts), the plain text ticket for the receipt
// printer, the variables of its report template and the print by the receipt settings.

#include "cashier/logic/ShiftFigures.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>

namespace ShiftHandover {

inline const QString TemplateFile = QStringLiteral("report/Jbgl.mtf");
inline const QString DocumentName = QStringLiteral("Print");

// The window's value texts (of the handover's blocks, or another window's).
class Labels
{
public:
    // Every figure of the blocks "0".
    explicit Labels(const QList<BusinessTexts::Block> &blocks = BusinessTexts::handoverBlocks());
    // After a query: the texts of the parts read, and every total.
    void update(const BusinessFigures &figures, const QList<BusinessFigures::Part> &read);
    void setText(const QString &key, const QString &text) { m_texts.insert(key, text); }
    QString text(const QString &key) const { return m_texts.value(key); }
    const QMap<QString, QString> &texts() const { return m_texts; }

private:
    QList<BusinessTexts::Block> m_blocks;
    QMap<QString, QString> m_texts;
};

// The period as the ticket and the template print it: date, a blank, time.
QString periodText(const QDateTime &at);

// The raw ticket: GBK text, one line feed after each line, no printer control bytes;
// `copies` copies (0 to 99), each followed by `blankLines` line feeds (0 to 255).
QByteArray ticket(const Labels &labels, const QDateTime &from, const QDateTime &to, int copies, int blankLines);

// The template's variables (RQ1, RQ2, CZY and every figure).
QHash<QString, QString> templateVariables(const Labels &labels, const QDateTime &from, const QDateTime &to,
                                          const QString &operatorLabel);

// The preview of the stored template with those variables; a missing or broken template is
// shown and nothing is previewed.
void previewTemplate(const Labels &labels, const QDateTime &from, const QDateTime &to, const QString &operatorLabel);

// "打印" by "Sys_Setup.ini" [printer]: nothing while receipts are off; the template's preview
// in template mode; else the ticket on the receipt printer, a failure told as a receipt's
// (RawReceipt::send).
void print(const Labels &labels, const QDateTime &from, const QDateTime &to, const QString &operatorLabel);

} // namespace ShiftHandover
