#include "server/store/SearchRewrite.h"

#include <QHash>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// The index's query for the rows a LIKE pattern can match: each run of the pattern without a
// wildcard as a phrase (its trigrams one after another in one column, which the index keeps with
// their places), the phrases AND-ed. Runs shorter than three characters are left out: no
// trigram narrows them. Nothing when no run is left. The index folds the case of every letter
// where LIKE folds ASCII only, so it finds at least the rows LIKE matches, and the query's
// own condition decides.
std::optional<QString> trigramQuery(const QString &pattern)
{
    QStringList phrases;
    QString run;
    qsizetype characters = 0;
    // LIKE reads the pattern up to a NUL, and so does the index's query parser.
    QList<uint> chars = pattern.toUcs4();
    chars.resize(std::find(chars.begin(), chars.end(), 0u) - chars.begin());
    for (qsizetype i = 0; i <= chars.size(); ++i) {
        if (i < chars.size() && chars[i] != uint(u'%') && chars[i] != uint(u'_')) {
            const char32_t c = chars[i];
            run += QString::fromUcs4(&c, 1);
            ++characters;
            continue;
        }
        if (characters >= 3) {
            const QString phrase = u'"' + run.replace(u'"', QStringLiteral("\"\"")) + u'"';
            if (!phrases.contains(phrase))
                phrases << phrase;
        }
        run.clear();
        characters = 0;
    }
    if (phrases.isEmpty())
        return std::nullopt;
    return phrases.join(QStringLiteral(" AND "));
}

// A pattern without an escape character that matches every text the escaped one matches: each
// escaped character becomes '_' (any one character). Empty when the escape is not one character.
std::optional<QString> withoutEscape(const QString &pattern, const QString &escape)
{
    const QList<uint> e = escape.toUcs4();
    if (e.size() != 1)
        return std::nullopt;
    const QList<uint> p = pattern.toUcs4();
    QList<uint> out;
    out.reserve(p.size());
    for (qsizetype i = 0; i < p.size(); ++i) {
        if (p[i] == e[0] && i + 1 < p.size()) {
            out << uint(u'_');
            ++i;
        } else {
            out << p[i];
        }
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(out.constData()), out.size());
}

struct Token
{
    enum Type { Word, Quoted, String, Number, Parameter, Symbol } type;
    qsizetype start, end;   // in the text
};

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() >= 0x80; }

// The tokens of SQLite text; nothing when the text holds one it does not know.
std::optional<QList<Token>> tokens(const QString &s)
{
    QList<Token> out;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        const qsizetype b = i;
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            while (i < n && s[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            const qsizetype close = s.indexOf(QLatin1String("*/"), i + 2);
            if (close < 0)
                return std::nullopt;
            i = close + 2;
        } else if (c == u'\'' || c == u'"' || c == u'`') {
            for (++i;; ++i) {
                if (i >= n)
                    return std::nullopt;
                if (s[i] == c) {
                    if (i + 1 < n && s[i + 1] == c) {
                        ++i;
                        continue;
                    }
                    break;
                }
            }
            ++i;
            out.append({c == u'\'' ? Token::String : Token::Quoted, b, i});
        } else if (c == u'[') {
            const qsizetype close = s.indexOf(u']', i);
            if (close < 0)
                return std::nullopt;
            i = close + 1;
            out.append({Token::Quoted, b, i});
        } else if (c == u'?') {
            for (++i; i < n && s[i].isDigit(); ++i) {}
            out.append({Token::Parameter, b, i});
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            for (++i; i < n && (isWordChar(s[i]) || s[i] == u'.'); ++i) {}
            out.append({Token::Number, b, i});
        } else if (isWordChar(c)) {
            for (++i; i < n && isWordChar(s[i]); ++i) {}
            out.append({Token::Word, b, i});
        } else if (c == u':' || c == u'@') {
            return std::nullopt;   // a named parameter: not a text the till sends
        } else {
            static const QLatin1String pairs[] = {QLatin1String("<>"), QLatin1String("<="), QLatin1String(">="),
                                                  QLatin1String("=="), QLatin1String("!="), QLatin1String("||"),
                                                  QLatin1String("<<"), QLatin1String(">>"), QLatin1String("->")};
            i += std::any_of(std::begin(pairs), std::end(pairs), [&](QLatin1String p) { return QStringView(s).mid(i).startsWith(p); })
                ? 2 : 1;
            out.append({Token::Symbol, b, i});
        }
    }
    return out;
}

// A query read far enough to find its searches: its tables, and the AND-ed conditions of its
// WHERE.
class Query
{
public:
    Query(const QString &sql, QList<Token> t, QList<Dialect::Literal> &literals, const SchemaInfo &schema,
          const QList<SearchRewrite::Index> &indexes)
        : m_s(sql), m_t(std::move(t)), m_literals(literals), m_schema(schema), m_indexes(indexes)
    {
    }

    QString throughIndex()
    {
        if (!read())
            return QString();
        std::vector<std::pair<int, int>> equal;   // column references the WHERE sets equal
        QList<std::pair<int, int>> conjuncts = andedConditions();
        for (const auto &[b, e] : conjuncts) {
            const int op = reference(b);
            if (op > 0 && (symbol(op, u"=") || symbol(op, u"==")) && reference(op + 1) == e)
                equal.emplace_back(b, op + 1);
        }
        QStringList added;
        for (const auto &[b, e] : conjuncts) {
            if (QString c = indexCondition(b, e, equal); !c.isEmpty())
                added << c;
        }
        if (added.isEmpty())
            return QString();
        const qsizetype from = m_t[m_where].end, to = m_whereEnd < m_t.size() ? m_t[m_whereEnd].start : m_s.size();
        const QString sql = m_s.left(from) + QStringLiteral(" (") + m_s.mid(from, to - from).trimmed() + QStringLiteral(") and ")
            + added.join(QStringLiteral(" and ")) + u' ' + m_s.mid(to);
        m_literals += m_added;
        return numbered(sql);
    }

private:
    // The text with each '?' numbered as the engine numbers it: the index's values come after
    // them under their own numbers.
    static QString numbered(const QString &sql)
    {
        QString out;
        qsizetype at = 0;
        int n = 0;
        const std::optional<QList<Token>> all = tokens(sql);   // the original's tokens and the added ones
        for (const Token &t : all.value_or(QList<Token>())) {
            if (t.type == Token::Parameter && t.end - t.start == 1) {
                out += QStringView(sql).mid(at, t.start - at);
                out += u'?' + QString::number(++n);
                at = t.end;
            }
        }
        out += QStringView(sql).mid(at);
        return out;
    }

    const SearchRewrite::Index *indexOf(const QString &table) const
    {
        for (const SearchRewrite::Index &d : m_indexes) {
            if (d.table.compare(table, Qt::CaseInsensitive) == 0)
                return &d;
        }
        return nullptr;
    }

    QStringView text(int i) const { return QStringView(m_s).mid(m_t[i].start, m_t[i].end - m_t[i].start); }
    bool word(int i, QLatin1String w) const
    {
        return i >= 0 && i < m_t.size() && m_t[i].type == Token::Word && text(i).compare(w, Qt::CaseInsensitive) == 0;
    }
    bool symbol(int i, QStringView s) const { return i >= 0 && i < m_t.size() && m_t[i].type == Token::Symbol && text(i) == s; }
    bool isName(int i) const { return i < m_t.size() && (m_t[i].type == Token::Word || m_t[i].type == Token::Quoted); }
    // A name as the engine reads it.
    QString name(int i) const
    {
        const QStringView v = text(i);
        if (m_t[i].type != Token::Quoted)
            return v.toString();
        const QChar q = v[0] == u'[' ? u']' : v[0];
        return v.mid(1, v.size() - 2).toString().replace(QString(2, q), QString(q));
    }
    QString stringValue(int i) const { return text(i).mid(1, text(i).size() - 2).toString().replace(QStringLiteral("''"), QStringLiteral("'")); }

    // The index of the next token at the same depth as `i` (after the bracket `i` opens).
    int next(int i) const
    {
        if (!symbol(i, u"("))
            return i + 1;
        for (int depth = 0; i < m_t.size(); ++i) {
            if (symbol(i, u"("))
                ++depth;
            else if (symbol(i, u")") && --depth == 0)
                return i + 1;
        }
        return i;
    }

    static bool isClauseWord(QStringView w)
    {
        static const QStringList words{QStringLiteral("group"), QStringLiteral("order"), QStringLiteral("limit"),
                                       QStringLiteral("having"), QStringLiteral("window"), QStringLiteral("union"),
                                       QStringLiteral("intersect"), QStringLiteral("except"), QStringLiteral("where"),
                                       QStringLiteral("from"), QStringLiteral("values")};
        return words.contains(w.toString(), Qt::CaseInsensitive);
    }

    // The clauses at depth 0: one SELECT with FROM and WHERE, no compound.
    bool read()
    {
        // Each '?' is one of the literals the store binds: a text with parameters of its own
        // is left as it is.
        if (!word(0, QLatin1String("select"))
            || std::count_if(m_t.begin(), m_t.end(), [](const Token &t) { return t.type == Token::Parameter; }) != m_literals.size())
            return false;
        int from = -1;
        for (int i = 1; i < m_t.size(); i = next(i)) {
            if (symbol(i, u")") || symbol(i, u";"))
                return false;
            if (word(i, QLatin1String("union")) || word(i, QLatin1String("intersect")) || word(i, QLatin1String("except"))
                || word(i, QLatin1String("values")) || word(i, QLatin1String("select")))
                return false;
            if (m_t[i].type != Token::Word || !isClauseWord(text(i)))
                continue;
            if (word(i, QLatin1String("from")) && from < 0)
                from = i;
            else if (word(i, QLatin1String("where")) && from >= 0 && m_where < 0)
                m_where = i;
            else if (m_where >= 0 && m_whereEnd < 0)
                m_whereEnd = i;
        }
        if (from < 0 || m_where < 0)
            return false;
        if (m_whereEnd < 0)
            m_whereEnd = int(m_t.size());
        return readTables(from + 1, m_where);
    }

    static bool isJoinWord(QStringView w)
    {
        static const QStringList words{QStringLiteral("join"), QStringLiteral("left"), QStringLiteral("right"),
                                       QStringLiteral("full"), QStringLiteral("inner"), QStringLiteral("cross"),
                                       QStringLiteral("natural"), QStringLiteral("outer"), QStringLiteral("on"),
                                       QStringLiteral("using"), QStringLiteral("indexed"), QStringLiteral("not")};
        return words.contains(w.toString(), Qt::CaseInsensitive);
    }

    // The tables the FROM names, each under the name the text calls it by.
    bool readTables(int b, int e)
    {
        bool expectTable = true;
        for (int i = b; i < e; i = next(i)) {
            if (symbol(i, u",") || word(i, QLatin1String("join"))) {
                expectTable = true;
                continue;
            }
            if (!expectTable)
                continue;
            if (symbol(i, u"(") || !isName(i) || symbol(i + 1, u".") || symbol(i + 1, u"("))
                return false;   // a sub-query, a function's rows, another database's table
            if (m_t[i].type == Token::Word && isJoinWord(text(i)))
                continue;
            Source src{name(i), name(i), i};
            int a = i + 1;
            if (word(a, QLatin1String("as")))
                ++a;
            if (a < e && isName(a) && !(m_t[a].type == Token::Word && isJoinWord(text(a))))
                src.calledBy = name(a), src.reference = a;
            m_sources << src;
            expectTable = false;
        }
        return !m_sources.isEmpty();
    }

    // The WHERE's conditions joined by AND at its top, each as [begin, end) of tokens.
    QList<std::pair<int, int>> andedConditions() const
    {
        QList<std::pair<int, int>> out;
        int b = m_where + 1, between = 0;
        for (int i = b; i < m_whereEnd; i = next(i)) {
            if (word(i, QLatin1String("between")))
                ++between;
            else if (word(i, QLatin1String("case")))
                return {};   // its AND belong to it: no search of the till's is written so
            else if (word(i, QLatin1String("and"))) {
                if (between > 0) {
                    --between;
                    continue;
                }
                out.append({b, i});
                b = i + 1;
            }
        }
        out.append({b, m_whereEnd});
        return out;
    }

    struct Source
    {
        QString table;
        QString calledBy;
        int reference;   // the token the text calls it by
    };
    struct Column
    {
        const Source *source = nullptr;
        QString column;
    };

    // A column reference (name or name.name) at `i`: the index after it, or -1.
    int reference(int i) const
    {
        if (!isName(i))
            return -1;
        if (symbol(i + 1, u".") && isName(i + 2))
            return i + 3;
        return m_t[i].type == Token::Word && (word(i, QLatin1String("null")) || word(i, QLatin1String("not"))) ? -1 : i + 1;
    }
    // The table and column of the reference at `i`, when exactly one table of the FROM has it.
    Column resolve(int i) const
    {
        const bool qualified = symbol(i + 1, u".");
        const QString column = name(qualified ? i + 2 : i);
        Column found;
        for (const Source &s : m_sources) {
            if (qualified ? s.calledBy.compare(name(i), Qt::CaseInsensitive) != 0 : !m_schema.hasColumn(s.table, column))
                continue;
            if (found.source)
                return {};
            found = {&s, column};
        }
        if (found.source && !m_schema.hasColumn(found.source->table, column))
            return {};
        return found;
    }
    bool sameTableOnce(const Source *s) const
    {
        return std::count_if(m_sources.begin(), m_sources.end(),
                             [&](const Source &o) { return o.table.compare(s->table, Qt::CaseInsensitive) == 0; }) == 1;
    }

    // The indexed column a reference stands for: its own, or one the WHERE sets it equal to
    // (both text columns, so that equal values are alike to LIKE as well).
    Column indexed(int ref, const std::vector<std::pair<int, int>> &equal) const
    {
        const Column c = resolve(ref);
        if (!c.source)
            return {};
        auto usable = [&](const Column &x) {
            const SearchRewrite::Index *d = indexOf(x.source->table);
            return d && d->columns.contains(x.column, Qt::CaseInsensitive) && m_schema.isTable(d->index) && sameTableOnce(x.source);
        };
        if (usable(c))
            return c;
        auto same = [&](const Column &x, const Column &y) {
            return x.source && y.source && x.source == y.source && x.column.compare(y.column, Qt::CaseInsensitive) == 0;
        };
        for (const auto &[l, r] : equal) {
            for (const auto &[mine, other] : {std::pair{l, r}, std::pair{r, l}}) {
                const Column o = resolve(other);
                if (same(resolve(mine), c) && o.source && usable(o) && m_schema.isTextColumn(c.column, {c.source->table})
                    && m_schema.isTextColumn(o.column, {o.source->table}))
                    return o;
            }
        }
        return {};
    }

    // The number of the bound value at `i` (the till's texts number none themselves), or 0.
    int parameter(int i) const
    {
        if (m_t[i].type != Token::Parameter || text(i).size() != 1)
            return 0;
        int k = 1;
        for (int j = 0; j < i; ++j)
            k += m_t[j].type == Token::Parameter ? 1 : 0;
        return k;
    }
    // The value of a pattern or an escape at `i`, when it is a text.
    std::optional<QString> value(int i) const
    {
        if (m_t[i].type == Token::String)
            return stringValue(i);
        const int k = parameter(i);
        if (k == 0 || k > m_literals.size() || m_literals[k - 1].type != Dialect::Literal::Type::Text)
            return std::nullopt;
        return m_literals[k - 1].text;
    }

    // `ref.rowid in (the rows the index finds)` for a condition of LIKE terms joined by OR.
    QString indexCondition(int b, int e, const std::vector<std::pair<int, int>> &equal)
    {
        while (symbol(b, u"(") && next(b) == e)
            ++b, --e;
        const Source *table = nullptr;
        QStringList queries;
        for (int i = b; i < e;) {
            const int like = reference(i);
            if (like < 0 || like + 1 >= e || !word(like, QLatin1String("like")))
                return QString();
            const Column c = indexed(i, equal);
            if (!c.source || (table && table != c.source))
                return QString();
            table = c.source;
            std::optional<QString> pattern = value(like + 1);
            int end = like + 2;
            if (word(end, QLatin1String("escape"))) {
                if (end + 1 >= e)
                    return QString();
                const std::optional<QString> escape = value(end + 1);
                pattern = pattern && escape ? withoutEscape(*pattern, *escape) : std::nullopt;
                end += 2;
            }
            const std::optional<QString> query = pattern ? trigramQuery(*pattern) : std::nullopt;
            if (!query)
                return QString();
            if (!queries.contains(*query))
                queries << *query;
            if (end < e && !word(end, QLatin1String("or")))
                return QString();
            i = end + 1;
            if (end + 1 == e)
                return QString();   // a dangling OR
        }
        if (!table)
            return QString();
        const QString index = indexOf(table->table)->index;
        QStringList found;
        for (const QString &q : queries) {
            Dialect::Literal v;
            v.text = q;
            m_added << v;
            found << QStringLiteral("select rowid from %1 where %1 match ?%2").arg(index).arg(m_literals.size() + m_added.size());
        }
        return QStringLiteral("%1.rowid in (%2)").arg(text(table->reference), found.join(QStringLiteral(" union ")));
    }

    const QString &m_s;
    QList<Token> m_t;
    QList<Dialect::Literal> &m_literals;
    QList<Dialect::Literal> m_added;   // the index's queries, bound after the text's own values
    const SchemaInfo &m_schema;
    const QList<SearchRewrite::Index> &m_indexes;
    QList<Source> m_sources;
    int m_where = -1, m_whereEnd = -1;
};

} // namespace

namespace SearchRewrite {

QString throughIndexes(const QString &sql, QList<Dialect::Literal> &literals, const SchemaInfo &schema, const QList<Index> &indexes)
{
    if (!sql.contains(QLatin1String("like"), Qt::CaseInsensitive))
        return QString();
    std::optional<QList<Token>> t = tokens(sql);
    if (!t)
        return QString();
    return Query(sql, std::move(*t), literals, schema, indexes).throughIndex();
}

} // namespace SearchRewrite
