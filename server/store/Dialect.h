#pragma once
// Runs the till's SQL Server-dialect text on SQLite: a quote-aware tokenizer and rewriter
// that knows the schema. LEFT/RIGHT/LEN/ISNULL... become registered functions, '+' next to a
// text operand becomes '||', [names] become "names", one statement per call.

#include <QSet>
#include <QString>
#include <QStringList>
#include <QHash>

#include <string_view>

struct sqlite3;

// Column types of the live database, read once per connection (and again after a migration).
class SchemaInfo
{
public:
    void load(sqlite3 *db);                       // from sqlite_master + pragma table_info
    bool isTable(const QString &name) const;      // case-insensitive
    bool hasColumn(const QString &table, const QString &column) const;
    // True when `column` is a text column of any of `tables` (or of any table when tables is
    // empty or none of them has the column).
    bool isTextColumn(const QString &column, const QStringList &tables) const;

    // A text column with a declared width: VARCHAR(n), NVARCHAR(n), CHAR(n) hold n bytes.
    struct BoundedText
    {
        QString column;   // as declared
        int bytes;
    };
    // The tables as declared, and each one's bounded text columns in declaration order.
    QStringList tableNames() const { return m_names; }
    QList<BoundedText> boundedTextColumns(const QString &table) const;
    // The width of a declared type, 0 when it is not a bounded text (TEXT, INTEGER ...).
    static int declaredTextWidth(const QString &type);
    // The same for a type already in upper case, read without allocating (every packet's columns).
    static int declaredTextWidth(std::string_view upperType);

private:
    // lower-case table -> lower-case column -> is text
    QHash<QString, QHash<QString, bool>> m_tables;
    QStringList m_names;
    QHash<QString, QList<BoundedText>> m_bounded;   // lower-case table -> columns
};

namespace Dialect {

enum class Kind { Query, Statement };

// A literal of the till's text that the rewritten text takes as a bound value instead ('?'):
// texts that differ in such values only share one prepared statement.
struct Literal
{
    enum class Type : quint8 { Text, Integer };
    Type type = Type::Text;
    QString text;
    qint64 integer = 0;
};

enum class Literals { Keep, Bind };

struct Result
{
    QString sql;     // SQLite text, empty on error
    QString error;   // a clear message in the system's language when the text is refused
    Kind kind = Kind::Statement;
    QString verb;    // the statement's first word in upper case (SELECT, UPDATE, VACUUM ...)
    QList<Literal> literals;   // the values of the '?' in sql, in order (Literals::Bind)
    // A clause that changes rows the statement does not name as its own: REPLACE (a statement
    // of its own, or INSERT / UPDATE OR REPLACE) deletes the rows in its way, an upsert's DO
    // UPDATE sets columns of an existing row. Empty when there is none.
    QString rowReplacing;
    bool ok() const { return error.isEmpty(); }
};

// With Literals::Bind, the literals that a comparison of a column in a condition holds (a
// text, an integer; a LIKE pattern that begins with '%') become '?': the value and its type
// stay what the literal was (a literal and a bound value have no affinity and no collation
// of their own), so the statement finds the same rows. Literals elsewhere (the select list,
// ORDER BY 2, SET, VALUES) stay in the text.
Result rewrite(const QString &sqlServerText, const SchemaInfo &schema, Literals literals = Literals::Keep);

// Registers the SQL Server functions the rewritten text calls ("left", "right", len,
// isnull, getdate ...). Call once per connection.
void registerFunctions(sqlite3 *db);

} // namespace Dialect
