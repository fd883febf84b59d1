/*
 * Translates SQL Server-style statement text into text SQLite accepts, and installs SQL
 * Server-style functions on a SQLite connection. SchemaInfo::load reads each table's columns and
 * declared types, and the rewriter uses that to decide whether a '+' joins texts or adds numbers.
 * Dialect::rewrite lexes the text into tokens and a list of edits, matches parentheses, and
 * classifies the statement. It then renames some functions, turns '+' on text into '||', and on
 * request replaces condition literals with '?' and returns their values. Finally it sorts the
 * edits and applies them to the source, and registerFunctions supplies LEFT, RIGHT, LEN and
 * GETDATE for the rewritten text to call.
 */
#include "server/store/Dialect.h"

#include <QDateTime>

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <vector>

// ---------------------------------------------------------------------------------------------
// SchemaInfo

void SchemaInfo::load(sqlite3 *db)
{
    // All three collections are emptied first so a reload shows only the current schema; if
    // preparing the column query fails, the object stays empty.
    m_tables.clear();
    m_names.clear();
    m_bounded.clear();
    QStringList names;
    sqlite3_stmt *st = nullptr;
    // Table names are gathered in full before the column query runs, so the two statements are
    // never stepped at the same time.
    if (sqlite3_prepare_v2(db, "select name from sqlite_master where type='table'", -1, &st,
                           nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    }
    // Finalizing a null statement is a no-op in SQLite, so this runs whether or not the prepare
    // succeeded.
    sqlite3_finalize(st);

    st = nullptr;
    // One prepared statement serves every table; each pass binds ?1 to the next table name and
    // then resets it.
    if (sqlite3_prepare_v2(db, "select name, type from pragma_table_info(?1)", -1, &st, nullptr)
        != SQLITE_OK) {
        sqlite3_finalize(st);
        return;
    }
    m_names = names;
    for (const QString &table : std::as_const(names)) {
        const QByteArray utf8 = table.toUtf8();
        // SQLITE_STATIC is enough here because utf8 lives until the end of this pass, after the
        // reset below has released the binding.
        sqlite3_bind_text(st, 1, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
        // operator[] creates the entry even for a table with no columns, so isTable holds for
        // every listed table. Keys are lower-cased so that all lookups ignore case.
        QHash<QString, bool> &columns = m_tables[table.toLower()];
        while (sqlite3_step(st) == SQLITE_ROW) {
            const QString declared = QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
            const QString type = QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(st, 1))).toUpper();
            // A column counts as text when its upper-cased declared type contains CHAR, CLOB or
            // TEXT: "nvarchar(50)" and "TEXT" are text, "INTEGER" is not.
            columns.insert(declared.toLower(), type.contains(u"CHAR") || type.contains(u"CLOB")
                                                   || type.contains(u"TEXT"));
            // Only CHAR/VARCHAR/NVARCHAR types with a positive width are recorded, under the
            // column name as declared. "VARCHAR(20)" records 20; "TEXT" records nothing.
            if (const int bytes = declaredTextWidth(type); bytes > 0)
                m_bounded[table.toLower()].append({declared, bytes});
        }
        // The reset and the cleared bindings leave the statement ready for the next table's bind.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
    sqlite3_finalize(st);
}

// Gives an empty list for an unknown table or for one without width-limited text columns; the
// table name is matched regardless of case.
QList<SchemaInfo::BoundedText> SchemaInfo::boundedTextColumns(const QString &table) const
{
    return m_bounded.value(table.toLower());
}

// The string_view overload compares against upper-case prefixes only, so the type is upper-cased
// here first. The temporary byte array lives until the call returns.
int SchemaInfo::declaredTextWidth(const QString &type)
{
    return declaredTextWidth(std::string_view(type.toUpper().toLatin1().constData()));
}

// Expects upper-case input. Example: " NVARCHAR( +40 ) " is trimmed, the inner text "+40" loses
// its sign, and the result is 40. "VARCHAR(MAX)", "CHAR(0)" and "INT" give 0; "CHARACTER(10)"
// gives 10 because it starts with CHAR.
int SchemaInfo::declaredTextWidth(std::string_view t)
{
    // Blank means a space or one of the ASCII controls from tab to carriage return.
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    const auto trim = [&space](std::string_view v) {
        while (!v.empty() && space(v.front()))
            v.remove_prefix(1);
        while (!v.empty() && space(v.back()))
            v.remove_suffix(1);
        return v;
    };
    t = trim(t);
    if (!t.starts_with("VARCHAR") && !t.starts_with("NVARCHAR") && !t.starts_with("CHAR"))
        return 0;
    // Only the first '(' and the first ')' are used, so "VARCHAR(10,2)" leaves "10,2", which fails
    // the whole-text check below.
    const size_t open = t.find('('), close = t.find(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return 0;
    std::string_view n = trim(t.substr(open + 1, close - open - 1));
    // std::from_chars does not accept a leading '+', so the sign is removed by hand.
    if (!n.empty() && n.front() == '+')
        n.remove_prefix(1);
    int width = 0;
    const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), width);
    // The inner text must be a complete, positive number that fits in an int. An overflow sets ec
    // to result_out_of_range and so gives 0.
    return ec == std::errc() && end == n.data() + n.size() && !n.empty() && width > 0 ? width : 0;
}

bool SchemaInfo::isTable(const QString &name) const
{
    return m_tables.contains(name.toLower());
}

// Gives false when the table itself is unknown.
bool SchemaInfo::hasColumn(const QString &table, const QString &column) const
{
    const auto t = m_tables.constFind(table.toLower());
    return t != m_tables.constEnd() && t->contains(column.toLower());
}

// The listed tables are searched first: a text match in any of them returns true, and a column
// found only as non-text returns false. Only when no listed table has the column does any schema
// table with a text column of that name decide. For example, tables {Orders} without "name" and
// Member.name TEXT give true.
bool SchemaInfo::isTextColumn(const QString &column, const QStringList &tables) const
{
    const QString col = column.toLower();
    bool found = false;
    for (const QString &table : tables) {
        const auto t = m_tables.constFind(table.toLower());
        if (t == m_tables.constEnd())
            continue;
        const auto c = t->constFind(col);
        if (c == t->constEnd())
            continue;
        if (*c)
            return true;
        found = true;
    }
    if (found)
        return false;
    for (const auto &columns : m_tables) {
        if (columns.value(col, false))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Tokenizer and rewriter

namespace {

// These are the error texts that lex and Dialect::rewrite report; success is an empty (null)
// QString.
const QString kEmpty = QStringLiteral("SQL语句为空");
const QString kTwoStatements = QStringLiteral("一次只能执行一条SQL语句");
const QString kOpenQuote = QStringLiteral("SQL语句有误：引号未闭合");
const QString kOpenBracket = QStringLiteral("SQL语句有误：方括号未闭合");
const QString kOpenComment = QStringLiteral("SQL语句有误：注释未闭合");
const QString kParens = QStringLiteral("SQL语句有误：括号不匹配");

// Tok classes each token. type() returns Op for indexes outside the token list, so looking before
// the first or after the last token behaves like meeting an operator.
enum class Tok : quint8 {
    Word,        // identifier or keyword
    Quoted,      // "identifier"
    Bracketed,   // [identifier]
    String,      // 'text' (N'text' included)
    Number,
    Op,
    LParen,
    RParen,
    Comma,
    Dot,
};

// pos and len are offsets into the source text, in UTF-16 units; a token holds no copy of its
// text.
struct Token
{
    int pos;
    int len;
    Tok type;
};

// An edit replaces len characters at pos with text: a zero len inserts, and an empty text deletes.
struct Edit
{
    int pos;
    int len;
    QString text;
};

// Every non-ASCII character that is not a blank starts an identifier, so names in any script lex
// as words. '@' and '#' are start characters, so @p and #tmp are single words.
bool isIdentStart(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == '@'
            || u == '#';
    return !c.isSpace();
}

// '$' and digits may appear only after the first character of a word.
bool isIdentPart(QChar c)
{
    const char16_t u = c.unicode();
    return isIdentStart(c) || (u >= '0' && u <= '9') || u == '$';
}

bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// ASCII blanks are tested directly; QChar::isSpace is consulted only for characters from 0x80 up.
bool isSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || (u >= 0x80 && c.isSpace())
        || u == '\f' || u == '\v';
}

// Splits the text into tokens (comments and blanks dropped) and notes the edits that the
// lexical level needs: N'..' loses its N, [name] becomes "name", a nested comment a blank.
QString lex(QStringView s, std::vector<Token> &toks, std::vector<Edit> &edits)
{
    // Returns an error text, or an empty QString when the whole text lexed.
    const int n = int(s.size());
    // After a ';' only blanks, comments and further ';' may follow: "select 1;" is accepted,
    // "select 1; select 2" is not.
    bool ended = false;   // a ';' was seen
    int i = 0;
    // Past the end, at yields a null QChar, so the lookahead at i+1 or i+2 never reads outside the
    // text.
    auto at = [&](int k) { return k < n ? s[k] : QChar(); };
    while (i < n) {
        const QChar c = s[i];
        if (isSpace(c)) {
            ++i;
            continue;
        }
        // A line comment runs up to the newline, which the blank test then skips, or to the end of
        // the text.
        if (c == u'-' && at(i + 1) == u'-') {
            while (i < n && s[i] != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && at(i + 1) == u'*') {
            // SQL Server nests block comments, SQLite does not: a nested one becomes a blank.
            const int start = i;
            int depth = 0;
            bool nested = false;
            while (i < n) {
                if (s[i] == u'/' && at(i + 1) == u'*') {
                    if (++depth > 1)
                        nested = true;
                    i += 2;
                } else if (s[i] == u'*' && at(i + 1) == u'/') {
                    i += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++i;
                }
            }
            // The text ended inside a comment.
            if (depth != 0)
                return kOpenComment;
            if (nested)
                edits.push_back({start, i - start, QStringLiteral(" ")});
            continue;
        }
        if (c == u';') {
            ended = true;
            ++i;
            continue;
        }
        if (ended)
            return kTwoStatements;

        const int start = i;
        Tok type;
        // For N'..' an edit deletes the N, but the token still starts at the N; bindable looks for
        // the first quote to find where the content starts.
        if (c == u'\'' || ((c == u'N' || c == u'n') && at(i + 1) == u'\'')) {
            if (c != u'\'') {
                edits.push_back({i, 1, QString()});
                ++i;
            }
            ++i;
            for (;;) {
                if (i >= n)
                    return kOpenQuote;
                if (s[i] == u'\'') {
                    // A doubled quote is an escaped quote and keeps the string open.
                    if (at(i + 1) == u'\'') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            type = Tok::String;
        } else if (c == u'"') {
            ++i;
            for (;;) {
                if (i >= n)
                    return kOpenQuote;
                if (s[i] == u'"') {
                    if (at(i + 1) == u'"') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            type = Tok::Quoted;
        } else if (c == u'[') {
            // The name is rebuilt in double quotes: "]]" becomes "]", and a '"' inside is doubled.
            // So [a]]b] becomes "a]b", and [x"y] becomes "x""y".
            QString name = QStringLiteral("\"");
            ++i;
            for (;;) {
                if (i >= n)
                    return kOpenBracket;
                if (s[i] == u']') {
                    if (at(i + 1) == u']') {
                        name += u']';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (s[i] == u'"')
                    name += u'"';
                name += s[i];
                ++i;
            }
            name += u'"';
            // The edit covers the whole bracketed span, but the token keeps its source text,
            // brackets included.
            edits.push_back({start, i - start, name});
            type = Tok::Bracketed;
        } else if (isDigit(c) || (c == u'.' && isDigit(at(i + 1)))) {
            // Digits and dots run together, so "1.2.3" is one number. An exponent is taken only
            // when a digit, or a sign and then a digit, follows the e.
            while (i < n && (isDigit(s[i]) || s[i] == u'.'))
                ++i;
            if (i < n && (s[i] == u'e' || s[i] == u'E')
                && (isDigit(at(i + 1))
                    || ((at(i + 1) == u'+' || at(i + 1) == u'-') && isDigit(at(i + 2))))) {
                i += 2;
                while (i < n && isDigit(s[i]))
                    ++i;
            }
            // Identifier characters are absorbed into the number, so "0x1F" and "12abc" each make
            // one Number token.
            while (i < n && isIdentPart(s[i]))   // 0x1F and the like
                ++i;
            type = Tok::Number;
        } else if (isIdentStart(c)) {
            while (i < n && isIdentPart(s[i]))
                ++i;
            type = Tok::Word;
        } else if (c == u'(') {
            ++i;
            type = Tok::LParen;
        } else if (c == u')') {
            ++i;
            type = Tok::RParen;
        } else if (c == u',') {
            ++i;
            type = Tok::Comma;
        } else if (c == u'.') {
            ++i;
            type = Tok::Dot;
        } else {
            // Only the listed pairs join into one operator: "<>" is one token, "<<" is two. '?',
            // ':' and '$' each stand alone, which hasParameters relies on.
            const QChar d = at(i + 1);
            const bool pair = (c == u'<' && (d == u'>' || d == u'=')) || (c == u'>' && d == u'=')
                || (c == u'!' && (d == u'=' || d == u'<' || d == u'>'))
                || (c == u'|' && d == u'|') || (c == u'=' && d == u'=');
            i += pair ? 2 : 1;
            type = Tok::Op;
        }
        toks.push_back({start, i - start, type});
    }
    // A text with nothing but blanks, comments and ';' yields no tokens and counts as empty.
    return toks.empty() ? kEmpty : QString();
}

// Words that never stand for a value: a '+' after one of them is a sign, not an addition.
constexpr QLatin1StringView kKeywords[] = {
    QLatin1StringView("ALL"),     QLatin1StringView("AND"),       QLatin1StringView("AS"),
    QLatin1StringView("ASC"),     QLatin1StringView("BETWEEN"),   QLatin1StringView("BY"),
    QLatin1StringView("CASE"),    QLatin1StringView("CROSS"),     QLatin1StringView("DELETE"),
    QLatin1StringView("DESC"),    QLatin1StringView("DISTINCT"),  QLatin1StringView("ELSE"),
    QLatin1StringView("ESCAPE"),  QLatin1StringView("EXCEPT"),    QLatin1StringView("EXISTS"),
    QLatin1StringView("FROM"),    QLatin1StringView("FULL"),      QLatin1StringView("GROUP"),
    QLatin1StringView("HAVING"),  QLatin1StringView("IN"),        QLatin1StringView("INNER"),
    QLatin1StringView("INSERT"),  QLatin1StringView("INTERSECT"), QLatin1StringView("INTO"),
    QLatin1StringView("IS"),      QLatin1StringView("JOIN"),      QLatin1StringView("LEFT"),
    QLatin1StringView("LIKE"),    QLatin1StringView("LIMIT"),     QLatin1StringView("NATURAL"),
    QLatin1StringView("NOT"),     QLatin1StringView("OFFSET"),    QLatin1StringView("ON"),
    QLatin1StringView("OR"),      QLatin1StringView("ORDER"),     QLatin1StringView("OUTER"),
    QLatin1StringView("RETURN"),  QLatin1StringView("RIGHT"),     QLatin1StringView("SELECT"),
    QLatin1StringView("SET"),     QLatin1StringView("THEN"),      QLatin1StringView("TOP"),
    QLatin1StringView("UNION"),   QLatin1StringView("UPDATE"),    QLatin1StringView("USING"),
    QLatin1StringView("VALUES"),  QLatin1StringView("WHEN"),      QLatin1StringView("WHERE"),
    QLatin1StringView("WITH"),
};

// Functions whose result is text whatever their arguments.
constexpr QLatin1StringView kTextFunctions[] = {
    QLatin1StringView("char"),      QLatin1StringView("left"),    QLatin1StringView("lower"),
    QLatin1StringView("ltrim"),     QLatin1StringView("nchar"),   QLatin1StringView("quotename"),
    QLatin1StringView("replace"),   QLatin1StringView("replicate"), QLatin1StringView("reverse"),
    QLatin1StringView("right"),     QLatin1StringView("rtrim"),   QLatin1StringView("space"),
    QLatin1StringView("str"),       QLatin1StringView("stuff"),   QLatin1StringView("substr"),
    QLatin1StringView("substring"), QLatin1StringView("trim"),    QLatin1StringView("upper"),
};

// Functions whose result has the type of their first argument.
constexpr QLatin1StringView kFirstArgFunctions[] = {
    QLatin1StringView("coalesce"), QLatin1StringView("ifnull"), QLatin1StringView("isnull"),
    QLatin1StringView("max"),      QLatin1StringView("min"),    QLatin1StringView("nullif"),
};

// Compares lengths first, so the case-insensitive comparison runs only on candidates of equal
// length.
template<size_t N>
bool inList(QStringView word, const QLatin1StringView (&list)[N])
{
    for (const QLatin1StringView &k : list) {
        if (k.size() == word.size() && word.compare(k, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// This is a substring test, so "nvarchar(20)", "ntext" and "varchar" all count as text types.
bool isTextTypeName(QStringView type)
{
    return type.contains(u"char", Qt::CaseInsensitive) || type.contains(u"text", Qt::CaseInsensitive)
        || type.contains(u"clob", Qt::CaseInsensitive);
}

// The Rewriter holds references to the source text, the tokens and the schema, so all three must
// outlive it. matchParens must succeed before any member that reads m_match is called, as
// Dialect::rewrite ensures.
class Rewriter
{
public:
    Rewriter(QStringView s, const std::vector<Token> &t, const SchemaInfo &schema)
        : m_s(s), m_t(t), m_n(int(t.size())), m_schema(schema)
    {
    }

    bool matchParens();
    Dialect::Kind kind() const;
    QString verb() const;
    QString rowReplacing() const;
    void rewrite(std::vector<Edit> &edits);
    // Marks the tokens that become bound values and appends their values, in text order.
    void bindLiterals(std::vector<char> &bound, QList<Dialect::Literal> &values) const;

private:
    // This is the source text, not the edited text, so a Bracketed token still shows its brackets.
    QStringView text(int i) const { return m_s.mid(m_t[i].pos, m_t[i].len); }
    Tok type(int i) const { return i >= 0 && i < m_n ? m_t[i].type : Tok::Op; }
    // The length test comes first, so the case-insensitive comparison runs only on words of the
    // right size.
    bool isWord(int i, QLatin1StringView w) const
    {
        return type(i) == Tok::Word && m_t[i].len == w.size()
            && text(i).compare(w, Qt::CaseInsensitive) == 0;
    }
    bool isKeyword(int i) const { return type(i) == Tok::Word && inList(text(i), kKeywords); }
    bool isName(int i) const
    {
        const Tok k = type(i);
        return k == Tok::Quoted || k == Tok::Bracketed || (k == Tok::Word && !isKeyword(i));
    }
    // A word directly followed by '(' that is not a keyword opening a list (IN, VALUES ...).
    bool isCall(int i) const
    {
        return type(i) == Tok::Word && type(i + 1) == Tok::LParen
            && (!isKeyword(i) || isWord(i, QLatin1StringView("LEFT"))
                || isWord(i, QLatin1StringView("RIGHT")));
    }
    // For Quoted and Bracketed tokens this drops the first and last characters; doubled delimiters
    // inside are left as written.
    QString name(int i) const
    {
        const QStringView v = text(i);
        return m_t[i].type == Tok::Word ? v.toString() : v.mid(1, v.size() - 2).toString();
    }
    // A keyword cannot end a value, so in "select +1" the '+' after SELECT is read as a sign.
    bool isOperandEnd(int i) const
    {
        switch (type(i)) {
        case Tok::String: case Tok::Number: case Tok::Quoted: case Tok::Bracketed:
        case Tok::RParen:
            return true;
        case Tok::Word:
            return !isKeyword(i);
        default:
            return false;
        }
    }
    // A keyword starts a value only when it is a LEFT or RIGHT call.
    bool isOperandStart(int i) const
    {
        switch (type(i)) {
        case Tok::String: case Tok::Number: case Tok::Quoted: case Tok::Bracketed:
        case Tok::LParen:
            return true;
        case Tok::Word:
            return !isKeyword(i) || isCall(i);
        default:
            return false;
        }
    }

    bool hasParameters() const;
    bool bindable(int i, const std::vector<char> &inCondition, Dialect::Literal *value) const;

    int operandEnd(int i) const;
    int operandStart(int last) const;
    bool operandIsText(int i);
    bool callIsText(int i);
    bool exprIsText(int begin, int end);
    bool columnIsText(int qualifier, int column);
    const QStringList &tables();

    QStringView m_s;
    const std::vector<Token> &m_t;
    int m_n;
    const SchemaInfo &m_schema;
    // Sized to the token count, with -1 at every token that is not a parenthesis.
    std::vector<int> m_match;   // index of the matching parenthesis
    // This stays empty until the first '+' is turned into '||'.
    std::vector<char> m_concat; // '+' tokens turned into '||'
    bool m_tablesRead = false;
    QStringList m_tables;
    // Alias views point into the source text, paired with the table name they stand for.
    std::vector<std::pair<QStringView, QString>> m_aliases;
};

// A stack of open positions pairs each ')' with the latest unmatched '('. "f(a))" fails at its
// second ')', and "((a)" fails at the end.
bool Rewriter::matchParens()
{
    m_match.assign(m_n, -1);
    std::vector<int> open;
    for (int i = 0; i < m_n; ++i) {
        if (m_t[i].type == Tok::LParen) {
            open.push_back(i);
        } else if (m_t[i].type == Tok::RParen) {
            if (open.empty())
                return false;
            m_match[i] = open.back();
            m_match[open.back()] = i;
            open.pop_back();
        }
    }
    return open.empty();
}

// Leading '(' are skipped, so "(select 1)" gives SELECT. The result is empty when the first other
// token is not a word.
QString Rewriter::verb() const
{
    int i = 0;
    while (type(i) == Tok::LParen)
        ++i;
    return type(i) == Tok::Word ? text(i).toString().toUpper() : QString();
}

// The first match anywhere in the tokens wins. A bare REPLACE word (as in INSERT OR REPLACE or
// REPLACE INTO) is reported before DO UPDATE.
QString Rewriter::rowReplacing() const
{
    for (int i = 0; i < m_n; ++i) {
        // REPLACE(...) is the text function; the word alone is the conflict resolution.
        if (isWord(i, QLatin1StringView("REPLACE")) && type(i + 1) != Tok::LParen)
            return QStringLiteral("REPLACE");
        if (isWord(i, QLatin1StringView("DO")) && isWord(i + 1, QLatin1StringView("UPDATE")))
            return QStringLiteral("ON CONFLICT DO UPDATE");
    }
    return QString();
}

// A leading WITH counts only at the very first token, so "(with ...)" is a Statement. Any text
// that starts with WITH counts as a Query.
Dialect::Kind Rewriter::kind() const
{
    int i = 0;
    while (type(i) == Tok::LParen)
        ++i;
    if (isWord(i, QLatin1StringView("SELECT")) || (i == 0 && isWord(i, QLatin1StringView("WITH"))))
        return Dialect::Kind::Query;
    return Dialect::Kind::Statement;
}

// Gives the index just past the operand: from '(' or from a call, past the matching ')'; from a
// name, past any ".name" links, so a.b.c starting at i ends at i+5.
int Rewriter::operandEnd(int i) const
{
    if (type(i) == Tok::LParen)
        return m_match[i] + 1;
    if (isCall(i))
        return m_match[i + 1] + 1;
    int k = i + 1;
    while (type(k) == Tok::Dot && isName(k + 1))
        k += 2;
    return k;
}

// This mirrors operandEnd backwards: from ')' to its '(' or to the called word before it, and from
// a name back across dotted links.
int Rewriter::operandStart(int last) const
{
    if (type(last) == Tok::RParen) {
        const int open = m_match[last];
        return isCall(open - 1) ? open - 1 : open;
    }
    int k = last;
    while (type(k - 1) == Tok::Dot && isName(k - 2))
        k -= 2;
    return k;
}

// The result is cached on the first call. Every name that is not a call and not after a dot counts
// when it names a known table, wherever it stands in the statement.
const QStringList &Rewriter::tables()
{
    if (m_tablesRead)
        return m_tables;
    m_tablesRead = true;
    for (int i = 0; i < m_n; ++i) {
        if (!isName(i) || type(i - 1) == Tok::Dot || isCall(i))
            continue;
        const QString table = name(i);
        if (!m_schema.isTable(table))
            continue;
        if (!m_tables.contains(table, Qt::CaseInsensitive))
            m_tables << table;
        // "from Member a" / "Member as a": the alias qualifies that table's columns.
        int k = i + 1;
        if (isWord(k, QLatin1StringView("AS")))
            ++k;
        // The next name, after an optional AS, is an alias when neither '.' nor '(' follows it. In
        // "from Member m where m.name", m maps to Member; WHERE is a keyword and is never taken.
        if (isName(k) && type(k + 1) != Tok::Dot && type(k + 1) != Tok::LParen) {
            const QStringView alias = type(k) == Tok::Word ? text(k) : text(k).mid(1, text(k).size() - 2);
            m_aliases.emplace_back(alias, table);
        }
    }
    return m_tables;
}

// A qualifier is tried first as an alias, then as a table name. For a.b.c the qualifier is b. An
// unknown qualifier, or none, searches the statement's tables, with isTextColumn's fallback to the
// whole schema.
bool Rewriter::columnIsText(int qualifier, int column)
{
    const QString col = name(column);
    if (qualifier >= 0) {
        const QString q = name(qualifier);
        tables();
        for (const auto &[alias, table] : m_aliases) {
            if (alias.compare(q, Qt::CaseInsensitive) == 0)
                return m_schema.isTextColumn(col, {table});
        }
        if (m_schema.isTable(q))
            return m_schema.isTextColumn(col, {q});
    }
    return m_schema.isTextColumn(col, tables());
}

// For the first-argument functions, the first argument ends at the first top-level comma, with
// nested parentheses skipped whole. convert(varchar(10), x) is text by its first word, and cast(x
// as nvarchar(5)) by the word after AS. Any other function counts as not text.
bool Rewriter::callIsText(int i)
{
    const QStringView fn = text(i);
    const int begin = i + 2;
    const int end = m_match[i + 1];
    if (inList(fn, kTextFunctions))
        return true;
    if (inList(fn, kFirstArgFunctions)) {
        int k = begin;
        while (k < end && type(k) != Tok::Comma)
            k = type(k) == Tok::LParen ? m_match[k] + 1 : k + 1;
        return exprIsText(begin, k);
    }
    if (fn.compare(QLatin1StringView("convert"), Qt::CaseInsensitive) == 0)
        return begin < end && type(begin) == Tok::Word && isTextTypeName(text(begin));
    if (fn.compare(QLatin1StringView("cast"), Qt::CaseInsensitive) == 0) {
        for (int k = begin; k < end; k = type(k) == Tok::LParen ? m_match[k] + 1 : k + 1) {
            if (isWord(k, QLatin1StringView("AS")))
                return type(k + 1) == Tok::Word && isTextTypeName(text(k + 1));
        }
    }
    return false;
}

// Numbers, NULL, keywords and operators are never text. A name is followed along its dotted links
// so the last one is taken as the column.
bool Rewriter::operandIsText(int i)
{
    switch (type(i)) {
    case Tok::String:
        return true;
    case Tok::LParen:
        return exprIsText(i + 1, m_match[i]);
    case Tok::Word:
    case Tok::Quoted:
    case Tok::Bracketed: {
        if (isCall(i))
            return callIsText(i);
        if (type(i) == Tok::Word && (isKeyword(i) || isWord(i, QLatin1StringView("NULL"))))
            return false;
        int column = i;
        int qualifier = -1;
        while (type(column + 1) == Tok::Dot && isName(column + 2)) {
            qualifier = column;
            column += 2;
        }
        return columnIsText(qualifier, column);
    }
    default:
        return false;
    }
}

// A parenthesised expression (or a call's argument) is text when a value it yields is: a scalar
// sub-query by its first column, otherwise by any operand outside CASE conditions.
bool Rewriter::exprIsText(int begin, int end)
{
    // For a sub-query, only the first select item decides: scanning stops at the first top-level
    // comma or FROM. So (select name, id from t) is judged by name alone.
    if (isWord(begin, QLatin1StringView("SELECT"))) {
        int k = begin + 1;
        if (isWord(k, QLatin1StringView("DISTINCT")) || isWord(k, QLatin1StringView("ALL")))
            ++k;
        int stop = k;
        while (stop < end && type(stop) != Tok::Comma && !isWord(stop, QLatin1StringView("FROM")))
            stop = type(stop) == Tok::LParen ? m_match[stop] + 1 : stop + 1;
        return exprIsText(k, stop);
    }
    // Tokens between WHEN and THEN are skipped as a condition. In "case when name = 'x' then 1
    // else 2 end" only 1 and 2 are judged, so the result is false.
    bool condition = false;
    for (int k = begin; k < end;) {
        if (isWord(k, QLatin1StringView("WHEN")))
            condition = true;
        else if (isWord(k, QLatin1StringView("THEN")) || isWord(k, QLatin1StringView("ELSE")))
            condition = false;
        if (!condition && isOperandStart(k)) {
            if (operandIsText(k))
                return true;
            k = operandEnd(k);
        } else {
            k = type(k) == Tok::LParen ? m_match[k] + 1 : k + 1;
        }
    }
    return false;
}

// DELETE without FROM gets "from " inserted before its second token, so "delete Member where ..."
// becomes "delete from Member where ...". The check also accepts FROM as the third token.
void Rewriter::rewrite(std::vector<Edit> &edits)
{
    // SQL Server lets DELETE go without FROM and INSERT without INTO; SQLite does not.
    if (isWord(0, QLatin1StringView("DELETE")) && m_n > 1 && !isWord(1, QLatin1StringView("FROM"))
        && !isWord(2, QLatin1StringView("FROM")))
        edits.push_back({m_t[1].pos, 0, QStringLiteral("from ")});
    // INSERT OR ... is left alone, so INSERT OR REPLACE keeps its form.
    if (isWord(0, QLatin1StringView("INSERT")) && m_n > 1 && !isWord(1, QLatin1StringView("INTO"))
        && !isWord(1, QLatin1StringView("OR")))
        edits.push_back({m_t[1].pos, 0, QStringLiteral("into ")});

    for (int i = 0; i < m_n; ++i) {
        const Token &t = m_t[i];
        if (t.type == Tok::Word) {
            // Only a word directly before '(' and not after a dot is renamed.
            if (type(i + 1) != Tok::LParen || type(i - 1) == Tok::Dot)
                continue;
            // LEFT and RIGHT are join keywords in SQLite: only the quoted names call a function.
            if (isWord(i, QLatin1StringView("LEFT")))
                edits.push_back({t.pos, t.len, QStringLiteral("\"left\"")});
            else if (isWord(i, QLatin1StringView("RIGHT")))
                edits.push_back({t.pos, t.len, QStringLiteral("\"right\"")});
            else if (isWord(i, QLatin1StringView("ISNULL")))   // SQLite's ISNULL is "IS NULL"
                edits.push_back({t.pos, t.len, QStringLiteral("ifnull")});
            else if (isWord(i, QLatin1StringView("SUBSTRING")))
                edits.push_back({t.pos, t.len, QStringLiteral("substr")});
            continue;
        }
        // Only a single-character '+' operator is considered.
        if (t.type != Tok::Op || t.len != 1 || m_s[t.pos] != u'+')
            continue;
        // A '+' without a value on both sides is a sign and is kept.
        if (!isOperandEnd(i - 1) || !isOperandStart(i + 1))
            continue;   // a sign
        // '+' is left-associative: once a chain has joined texts, what follows is joined too.
        const int left = operandStart(i - 1);
        // Trace "name + 1 + 2": the first '+' joins because name is text, and it is marked in
        // m_concat. At the second '+', left is the token 1, and the mark on the token before it
        // makes it join as well, giving name||1||2. The size test covers the still-empty m_concat.
        const bool concat = (left > 0 && m_concat.size() > size_t(left - 1) && m_concat[left - 1])
            || operandIsText(left) || operandIsText(i + 1);
        if (!concat)
            continue;
        if (m_concat.empty())
            m_concat.assign(m_n, 0);
        m_concat[i] = 1;
        // A one-character '+' becomes the two-character '||'.
        edits.push_back({t.pos, 1, QStringLiteral("||")});
    }
}

// A text that names parameters of its own keeps its literals: the numbering stays its own.
bool Rewriter::hasParameters() const
{
    // A lone '?', ':' or '$' operator, or any word starting with '@', counts as a parameter.
    for (int i = 0; i < m_n; ++i) {
        const QStringView v = text(i);
        if ((m_t[i].type == Tok::Op && (v == u"?" || v == u":" || v == u"$"))
            || (m_t[i].type == Tok::Word && v.startsWith(u'@')))
            return true;
    }
    return false;
}

// `column op literal` in a condition, the literal ending its operand: a text, an integer of up
// to 18 digits (a real keeps its text: the engine's own parsing of it stays the only one), a
// LIKE pattern that begins with '%' (one that does not may take an index for its prefix,
// which a bound pattern does not); never the empty text.
bool Rewriter::bindable(int i, const std::vector<char> &inCondition, Dialect::Literal *value) const
{
    // Only String and Number tokens placed by bindLiterals inside a WHERE, ON or HAVING clause
    // qualify.
    if (!inCondition[i] || (m_t[i].type != Tok::String && m_t[i].type != Tok::Number))
        return false;
    const bool like = isWord(i - 1, QLatin1StringView("LIKE"));
    if (!like) {
        const QStringView op = type(i - 1) == Tok::Op ? text(i - 1) : QStringView();
        if (!(op == u"=" || op == u"==" || op == u"<>" || op == u"!=" || op == u"<" || op == u"<="
              || op == u">" || op == u">="))
            return false;
    }
    // The operand on the left must be a single name directly before the operator: "m.age > 18"
    // qualifies, but "f(x) = 1" and "1 = 1" keep their literals.
    if (!isName(i - 2))
        return false;
    // The literal must end its operand: "age > 1 + 2" fails because '+' follows it.
    const bool last = i + 1 == m_n || type(i + 1) == Tok::RParen || isWord(i + 1, QLatin1StringView("AND"))
        || isWord(i + 1, QLatin1StringView("OR")) || isWord(i + 1, QLatin1StringView("ORDER"))
        || isWord(i + 1, QLatin1StringView("GROUP")) || isWord(i + 1, QLatin1StringView("LIMIT"))
        || isWord(i + 1, QLatin1StringView("UNION")) || isWord(i + 1, QLatin1StringView("WHERE"))
        || isWord(i + 1, QLatin1StringView("JOIN")) || isWord(i + 1, QLatin1StringView("INNER"))
        || isWord(i + 1, QLatin1StringView("LEFT")) || isWord(i + 1, QLatin1StringView("HAVING"));
    if (!last)
        return false;
    const QStringView v = text(i);
    if (m_t[i].type == Tok::Number) {
        // Only plain digit runs qualify. Eighteen digits always fit in a long long, so "1.5",
        // "1e3", "0x1F" and longer runs keep their text.
        if (like || v.size() > 18 || !std::all_of(v.begin(), v.end(), [](QChar c) { return isDigit(c); }))
            return false;
        value->type = Dialect::Literal::Type::Integer;
        value->integer = v.toLongLong();
        return true;
    }
    // The first quote lies past a leading N, so for N'it''s' the content is it''s, which the
    // replace turns into it's.
    const int open = v.indexOf(u'\'');
    QString t = v.mid(open + 1, v.size() - open - 2).toString();
    t.replace(QStringLiteral("''"), QStringLiteral("'"));
    if (like && !t.startsWith(u'%'))
        return false;
    // The empty text stays in the statement: it stands for "none given", which an index may
    // leave out (the inner numbers'), and only a written '' lets the planner see that.
    if (t.isEmpty())
        return false;
    value->type = Dialect::Literal::Type::Text;
    value->text = t;
    return true;
}

void Rewriter::bindLiterals(std::vector<char> &bound, QList<Dialect::Literal> &values) const
{
    // Every token starts unbound, and any parameter in the text leaves them all that way.
    bound.assign(m_n, 0);
    if (hasParameters())
        return;
    // The clause each token stands in, by nesting: a bracket inherits its surrounding clause
    // until a clause word of its own (a sub-query) starts.
    std::vector<char> inCondition(m_n, 0);
    // The outermost level starts outside a condition.
    std::vector<bool> clause{false};
    for (int i = 0; i < m_n; ++i) {
        if (m_t[i].type == Tok::LParen) {
            // A bracket starts with its surrounding state. In "where x in (select id from t where
            // y = 'a')" the '(' inherits true, SELECT and FROM set it false, WHERE sets it true,
            // and the ')' restores the outer true.
            clause.push_back(clause.back());
            continue;
        }
        if (m_t[i].type == Tok::RParen) {
            if (clause.size() > 1)
                clause.pop_back();
            continue;
        }
        // Keywords themselves are never marked as being in a condition.
        if (m_t[i].type == Tok::Word && isKeyword(i)) {
            if (isWord(i, QLatin1StringView("WHERE")) || isWord(i, QLatin1StringView("ON"))
                || isWord(i, QLatin1StringView("HAVING")))
                clause.back() = true;
            else if (isWord(i, QLatin1StringView("SELECT")) || isWord(i, QLatin1StringView("FROM"))
                     || isWord(i, QLatin1StringView("GROUP")) || isWord(i, QLatin1StringView("ORDER"))
                     || isWord(i, QLatin1StringView("LIMIT")) || isWord(i, QLatin1StringView("SET"))
                     || isWord(i, QLatin1StringView("VALUES")) || isWord(i, QLatin1StringView("JOIN"))
                     || isWord(i, QLatin1StringView("UNION")) || isWord(i, QLatin1StringView("USING")))
                clause.back() = false;
            continue;
        }
        // Every non-keyword, non-parenthesis token records the current clause state.
        inCondition[i] = clause.back();
    }
    // Values are appended in token order, the same order the '?' placeholders take in the final
    // text.
    for (int i = 0; i < m_n; ++i) {
        Dialect::Literal v;
        if (bindable(i, inCondition, &v)) {
            bound[i] = 1;
            values.append(v);
        }
    }
}

} // namespace

namespace Dialect {

Result rewrite(const QString &sqlServerText, const SchemaInfo &schema, Literals literals)
{
    Result result;
    std::vector<Token> toks;
    toks.reserve(64);
    std::vector<Edit> edits;
    const QStringView s(sqlServerText);
    // Any lexing error ends the rewrite before parentheses are checked.
    result.error = lex(s, toks, edits);
    if (!result.ok())
        return result;

    Rewriter rewriter(s, toks, schema);
    if (!rewriter.matchParens()) {
        result.error = kParens;
        return result;
    }
    // The kind, verb and row-replacing form are read from the source tokens, before any edit is
    // applied.
    result.kind = rewriter.kind();
    result.verb = rewriter.verb();
    result.rowReplacing = rewriter.rowReplacing();
    rewriter.rewrite(edits);
    if (literals == Literals::Bind) {
        std::vector<char> bound;
        rewriter.bindLiterals(bound, result.literals);
        if (!result.literals.isEmpty()) {
            // The literal's token becomes '?'; an edit inside it (the N of N'..') goes with it.
            std::vector<Edit> kept;
            kept.reserve(edits.size() + size_t(result.literals.size()));
            for (const Edit &e : edits) {
                // An edit that starts inside a bound token, such as the deleted N of N'..', is
                // dropped, because the '?' replaces that whole token.
                const auto inside = std::find_if(toks.begin(), toks.end(), [&](const Token &t) {
                    return bound[size_t(&t - toks.data())] && e.pos >= t.pos && e.pos < t.pos + t.len;
                });
                if (inside == toks.end())
                    kept.push_back(e);
            }
            for (size_t i = 0; i < toks.size(); ++i) {
                if (bound[i])
                    kept.push_back({toks[i].pos, toks[i].len, QStringLiteral("?")});
            }
            edits.swap(kept);
        }
    }

    // With no edits, the caller gets the original text unchanged.
    if (edits.empty()) {
        result.sql = sqlServerText;
        return result;
    }
    // Edits are sorted by position; at the same position the shorter comes first, so a zero-length
    // insertion lands before a replacement that starts there.
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit &a, const Edit &b) {
                         return a.pos < b.pos || (a.pos == b.pos && a.len < b.len);
                     });
    QString out;
    out.reserve(sqlServerText.size() + 8 * int(edits.size()));
    int last = 0;
    // Each step copies the untouched text up to the edit, then the edit's text, and moves past the
    // replaced span.
    for (const Edit &e : edits) {
        out.append(s.mid(last, e.pos - last));
        out.append(e.text);
        last = e.pos + e.len;
    }
    out.append(s.mid(last));
    result.sql = out;
    return result;
}

namespace {

// Any NULL argument makes the calling function return NULL.
bool anyNull(int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return true;
    }
    return false;
}

// Byte offset just past the first `chars` characters of UTF-8 text.
int utf8Offset(const unsigned char *p, int bytes, sqlite3_int64 chars)
{
    sqlite3_int64 seen = 0;
    int i = 0;
    for (; i < bytes; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            if (seen == chars)
                break;
            ++seen;
        }
    }
    return i;
}

// Counts characters by counting lead bytes.
sqlite3_int64 utf8Length(const unsigned char *p, int bytes)
{
    sqlite3_int64 count = 0;
    for (int i = 0; i < bytes; ++i)
        count += (p[i] & 0xC0) != 0x80;
    return count;
}

// LEFT(text, n) and RIGHT(text, n): the first or last n characters; NULL in, NULL out.
void leftOrRight(sqlite3_context *ctx, int argc, sqlite3_value **argv, bool fromLeft)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    const sqlite3_int64 n = sqlite3_value_int64(argv[1]);
    if (n < 0) {
        sqlite3_result_error(ctx, fromLeft ? "传递给 LEFT 函数的长度参数无效"
                                           : "传递给 RIGHT 函数的长度参数无效", -1);
        return;
    }
    // The text is fetched before the byte count so that the count is the UTF-8 length. A null
    // pointer for a non-NULL value means SQLite ran out of memory.
    const unsigned char *p = sqlite3_value_text(argv[0]);
    const int bytes = sqlite3_value_bytes(argv[0]);
    if (!p) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    if (fromLeft) {
        // SQLITE_TRANSIENT makes SQLite copy the result, since p belongs to the argument value.
        sqlite3_result_text(ctx, reinterpret_cast<const char *>(p), utf8Offset(p, bytes, n),
                            SQLITE_TRANSIENT);
        return;
    }
    const sqlite3_int64 skip = utf8Length(p, bytes) - n;
    const int start = skip > 0 ? utf8Offset(p, bytes, skip) : 0;
    sqlite3_result_text(ctx, reinterpret_cast<const char *>(p) + start, bytes - start,
                        SQLITE_TRANSIENT);
}

void sqlLeft(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    leftOrRight(ctx, argc, argv, true);
}

void sqlRight(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    leftOrRight(ctx, argc, argv, false);
}

// LEN(text): characters without the trailing blanks, as SQL Server counts them.
void sqlLen(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    const unsigned char *p = sqlite3_value_text(argv[0]);
    int bytes = sqlite3_value_bytes(argv[0]);
    if (!p) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    // Only trailing ASCII spaces are dropped: "ab  " gives 2 and "" gives 0. A number argument is
    // read as text, so LEN(123) gives 3.
    while (bytes > 0 && p[bytes - 1] == ' ')
        --bytes;
    sqlite3_result_int64(ctx, utf8Length(p, bytes));
}

void sqlGetDate(sqlite3_context *ctx, int, sqlite3_value **)
{
    // Local time to the second, returned as text. The result changes between calls, which is why
    // this function is registered without SQLITE_DETERMINISTIC.
    const QByteArray now =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8();
    sqlite3_result_text(ctx, now.constData(), int(now.size()), SQLITE_TRANSIENT);
}

#ifndef SQLITE_INNOCUOUS
// Older SQLite headers lack this flag; defining it as 0 simply leaves it out of the masks below.
#define SQLITE_INNOCUOUS 0
#endif

} // namespace

void registerFunctions(sqlite3 *db)
{
    // Marking LEFT, RIGHT and LEN deterministic tells SQLite that equal arguments always give
    // equal results.
    const int pure = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    // Each function is registered with a fixed argument count, so a call with any other count is
    // not matched to it.
    sqlite3_create_function_v2(db, "left", 2, pure, nullptr, sqlLeft, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "right", 2, pure, nullptr, sqlRight, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "len", 1, pure, nullptr, sqlLen, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "getdate", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr,
                               sqlGetDate, nullptr, nullptr, nullptr);
}

} // namespace Dialect
