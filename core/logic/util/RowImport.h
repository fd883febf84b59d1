#pragma once
// What the imports from a workbook share: the opening of a workbook made from one of the
// system's templates (its first sheet named for the template, headings in row 1), and a run
// over its rows that sends one row at a time and keeps the count and a log line of each.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// The data rows of a workbook: from row 2 up to the first whose first cell is empty after
// trimming, at most up to row 65535.
struct ImportWorkbook
{
    enum class State { Failed, NotOurs, Opened };
    State state = State::Failed;
    QString error;               // why it could not be read (Failed)
    QList<QStringList> rows;     // Opened
};
// NotOurs when the first sheet is not named `sheet` (another sheet of that name does not count).
// The columns `figures` (counted from 0) are read by the values their cells hold, so that a
// figure reads alike whatever format the sheet shows it in (platform/excel/Workbook.h).
ImportWorkbook OpenImportWorkbook(const QString &path, const QString &sheet, const QList<int> &figures = {});

// An import's template workbook: its first sheet's name and its rows, the headings and then
// an example row that the import takes as it stands.
struct ImportTemplate
{
    QString sheet;
    QList<QVariantList> rows;
};

// One run over the rows, a row at a time; `what` names a row in the log ("商品", "会员") and
// `unit` counts them in the totals ("个", "人").
class RowImport
{
public:
    RowImport(QList<QStringList> rows, QString what, QString unit);
    virtual ~RowImport();
    RowImport(const RowImport &) = delete;
    RowImport &operator=(const RowImport &) = delete;

    qsizetype total() const { return m_rows.size(); }
    qsizetype done() const { return m_next; }
    bool atEnd() const { return m_next >= m_rows.size(); }
    int successes() const { return m_successes; }
    int failures() const { return m_failures; }

    // Sends the next row and returns its log line.
    QString next();
    QString totals() const;

protected:
    // Stores the row `cells` (index `index` of the rows); empty when stored, else the reason.
    virtual QString send(const QStringList &cells, qsizetype index) = 0;
    const QList<QStringList> &rows() const { return m_rows; }
    // What a row stored without a cell the file gave should tell the user; it follows the
    // row's success in its log line.
    void noteRow(const QString &note) { m_note = note; }

private:
    QList<QStringList> m_rows;
    QString m_what, m_unit;
    QString m_note;
    qsizetype m_next = 0;
    int m_successes = 0, m_failures = 0;
};
