/*
 * Plans statements with EXPLAIN QUERY PLAN and appends every full scan of a watched table to a
 * test file. note() plans the text on the caller's connection and, when alsoPlanOn() named a file,
 * on a read-only connection to that file as well. scannedIn() maps the SCAN steps to table names
 * through namesOf(), which resolves aliases. recordTo() and alsoPlanOn() set plain globals that
 * are read without the lock.
 */
#include "server/store/PlanCheck.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QMutex>
#include <QUrl>

#include <sqlite3.h>

namespace PlanCheck {

namespace {
QString g_file;
QString g_shape;
QMutex g_lock;
sqlite3 *g_shapeDb = nullptr;   // opened at the first statement, kept for the process

// Opens the file only once, with its path percent-encoded inside the URI. A failed open may still
// leave a handle, so it is closed, and clearing g_shape stops later calls from retrying. The
// connection has no mutex of its own and is reached only under g_lock.
sqlite3 *shapedDb()
{
    // Immutable: the file is closed and stays as it is while the tests run.
    const QByteArray uri = QByteArrayLiteral("file:") + QUrl::fromLocalFile(g_shape).path(QUrl::FullyEncoded).toUtf8()
                           + QByteArrayLiteral("?immutable=1");
    if (!g_shapeDb && !g_shape.isEmpty()
        && sqlite3_open_v2(uri.constData(), &g_shapeDb, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI, nullptr)
               != SQLITE_OK) {
        sqlite3_close(g_shapeDb);
        g_shapeDb = nullptr;
        g_shape.clear();
    }
    return g_shapeDb;
}
} // namespace

void recordTo(const QString &file) { g_file = file; }

void alsoPlanOn(const QString &shapedFile) { g_shape = shapedFile; }

QString file() { return g_file; }

const QStringList &watchedTables()
{
    static const QStringList tables{QStringLiteral("M_Consume"), QStringLiteral("StockChange"), QStringLiteral("ExchangeGoods"),
                                    QStringLiteral("M_Money"),   QStringLiteral("M_Integral"),  QStringLiteral("M_Transfer"),
                                    QStringLiteral("Member"),    QStringLiteral("Goods")};
    return tables;
}

namespace {

// The watched tables under the names the text calls them by: a plan names a table by its alias.
QHash<QString, QString> namesOf(const QString &sql)
{
    static const QStringList notAlias{QStringLiteral("where"), QStringLiteral("join"), QStringLiteral("on"),
                                      QStringLiteral("set"), QStringLiteral("left"), QStringLiteral("inner"),
                                      QStringLiteral("cross"), QStringLiteral("natural"), QStringLiteral("using"),
                                      QStringLiteral("order"), QStringLiteral("group"), QStringLiteral("limit"),
                                      QStringLiteral("union"), QStringLiteral("values"), QStringLiteral("select"),
                                      QStringLiteral("indexed"), QStringLiteral("not"), QStringLiteral("default"),
                                      QStringLiteral("having"), QStringLiteral("window"), QStringLiteral("except"),
                                      QStringLiteral("intersect"), QStringLiteral("returning"), QStringLiteral("and"),
                                      QStringLiteral("or")};
    QHash<QString, QString> names;
    for (const QString &t : watchedTables()) {
        names.insert(t.toLower(), t);
        // For "FROM M_Consume c" or "M_Consume AS c" this adds c -> M_Consume. A keyword after the
        // name, as in "Member WHERE", is not taken as an alias.
        const QRegularExpression alias(QStringLiteral(R"(\b%1\s+(?:as\s+)?([A-Za-z_]\w*))").arg(t),
                                       QRegularExpression::CaseInsensitiveOption);
        for (auto it = alias.globalMatch(sql); it.hasNext();) {
            const QString a = it.next().captured(1);
            if (!notAlias.contains(a, Qt::CaseInsensitive))
                names.insert(a.toLower(), t);
        }
    }
    return names;
}

} // namespace

QStringList scannedIn(const QString &sql, const QStringList &plan)
{
    QStringList found;
    const QHash<QString, QString> names = namesOf(sql);
    for (const QString &step : plan) {
        // "SCAN t", "SCAN t USING INDEX i", "SCAN a" for an alias; a search is "SEARCH t ...".
        if (!step.startsWith(QLatin1String("SCAN ")))
            continue;
        // "SCAN c USING INDEX idx_M_Consume_M_id" yields c, which maps to M_Consume. Words not in
        // the map give an empty name and are skipped.
        const QString t = names.value(step.section(u' ', 1, 1).toLower());
        if (!t.isEmpty() && !found.contains(t))
            found << t;
    }
    return found;
}

QStringList scannedTables(sqlite3 *db, const QString &sql)
{
    QStringList plan;
    sqlite3_stmt *st = nullptr;
    const QByteArray u = (QStringLiteral("EXPLAIN QUERY PLAN ") + sql).toUtf8();
    // A text the engine cannot prepare gives an empty plan. Column 3 of each plan row holds the
    // wording of that step.
    if (sqlite3_prepare_v2(db, u.constData(), int(u.size()), &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW)
            plan << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 3)));
    }
    sqlite3_finalize(st);
    return scannedIn(sql, plan);
}

void note(sqlite3 *db, const QString &sql)
{
    if (file().isEmpty())
        return;
    // Serialises use of the shared shaped connection and the appends to the file.
    const QMutexLocker hold(&g_lock);
    QStringList scanned = scannedTables(db, sql);
    if (sqlite3 *shaped = shapedDb()) {
        for (const QString &t : scannedTables(shaped, sql))
            scanned << t + QStringLiteral(" (with statistics)");
    }
    if (scanned.isEmpty())
        return;
    // Appended line by line: the test's own stores and its server processes share the file.
    QFile f(file());
    if (!f.open(QIODevice::Append | QIODevice::Text))
        return;
    for (const QString &t : scanned)
        f.write((t + u'\t' + sql.simplified() + u'\n').toUtf8());
}

} // namespace PlanCheck
