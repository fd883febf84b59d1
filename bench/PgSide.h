#pragma once
// The PostgreSQL side of the benches: a server named by the PG* variables of the environment
// (PGHOST, PGPORT, PGUSER, PGDATABASE), optional. Without one the bench prints why and goes on.

#ifdef QZORIN_BENCH_PG
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace PgSide {

inline bool configured()
{
    return qEnvironmentVariableIsSet("PGHOST") || qEnvironmentVariableIsSet("PGPORT") || qEnvironmentVariableIsSet("PGDATABASE");
}

// A new connection, or nullptr with the reason in *why.
inline PGconn *connect(std::string *why)
{
    if (!configured()) {
        *why = "no server configured: set PGHOST, PGPORT, PGUSER, PGDATABASE";
        return nullptr;
    }
    PGconn *c = PQconnectdb("");
    if (PQstatus(c) != CONNECTION_OK) {
        *why = PQerrorMessage(c);
        while (!why->empty() && (why->back() == '\n' || why->back() == ' '))
            why->pop_back();
        PQfinish(c);
        return nullptr;
    }
    PQclear(PQexec(c, "set client_min_messages = warning"));
    return c;
}

// A new connection, or nullptr with "PostgreSQL: skipped (the reason)" printed as the table's line.
inline PGconn *connectOrSaySkipped()
{
    std::string why;
    PGconn *c = connect(&why);
    if (!c)
        std::printf("PostgreSQL: skipped (%s)\n", why.c_str());
    return c;
}

// Takes the result; false (with the engine's message on stderr) unless it succeeded.
inline bool ok(PGresult *r)
{
    const ExecStatusType s = PQresultStatus(r);
    const bool good = s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_PIPELINE_SYNC;
    if (!good)
        std::fprintf(stderr, "PostgreSQL: %s\n", PQresultErrorMessage(r));
    PQclear(r);
    return good;
}

// Where readAll puts what it read, so that the reading is done.
inline volatile char readSink;
inline volatile double numberSink;

// Reads every value of a result of rows and clears it: its rows, or -1 with the engine's
// message on stderr.
inline qint64 readResult(PGresult *r)
{
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "PostgreSQL: %s\n", PQresultErrorMessage(r));
        PQclear(r);
        return -1;
    }
    const int rows = PQntuples(r), n = PQnfields(r);
    // Text results: a number is a value only once parsed (int8 20, int2 21, int4 23, float4 700,
    // float8 701, numeric 1700), as the other sides turn theirs into values.
    std::vector<bool> number(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const Oid t = PQftype(r, k);
        number[size_t(k)] = t == 20 || t == 21 || t == 23 || t == 700 || t == 701 || t == 1700;
    }
    for (int i = 0; i < rows; ++i)
        for (int k = 0; k < n; ++k) {
            if (PQgetisnull(r, i, k))
                continue;
            if (number[size_t(k)])
                numberSink = std::strtod(PQgetvalue(r, i, k), nullptr);
            else
                readSink = char(*PQgetvalue(r, i, k) + PQgetlength(r, i, k));
        }
    PQclear(r);
    return rows;
}

// Runs a query and reads every value of its result: its rows, or -1 with the engine's message
// on stderr.
inline qint64 readAll(PGconn *c, const QByteArray &sql) { return readResult(PQexec(c, sql.constData())); }

// The SQLite table `table` of `db` copied into PostgreSQL with the same columns (blobs as
// bytea), then `indexes` run and the table analysed; once: a table with as many rows is kept.
inline bool copyTable(PGconn *pg, sqlite3 *db, const char *table, const char *indexes)
{
    QStringList columns, defs;
    std::vector<bool> blob;
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, QStringLiteral("select name, upper(type) from pragma_table_info('%1')").arg(QLatin1String(table)).toUtf8().constData(),
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        const QString type = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
        const char *pgType = type.contains(QLatin1String("BLOB"))                                 ? "bytea"
            : type.contains(QLatin1String("CHAR")) || type == QLatin1String("TEXT")                ? "text"
            : type == QLatin1String("MONEY")                                                      ? "numeric(19,4)"
            : type.contains(QLatin1String("FLOA"))                                                ? "double precision"
                                                                                                  : "bigint";
        columns << name;
        defs << name + u' ' + QLatin1String(pgType);
        blob.push_back(type.contains(QLatin1String("BLOB")));
    }
    sqlite3_finalize(st);
    const QByteArray count = QStringLiteral("select count(*) from %1").arg(QLatin1String(table)).toUtf8();
    qint64 rows = -1;
    sqlite3_prepare_v2(db, count.constData(), -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW)
        rows = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    PGresult *c = PQexec(pg, count.constData());
    const bool have = PQresultStatus(c) == PGRES_TUPLES_OK && QByteArray(PQgetvalue(c, 0, 0)).toLongLong() == rows;
    PQclear(c);
    if (have)
        return true;
    std::fprintf(stderr, "copying %s into PostgreSQL (once)...\n", table);
    if (!ok(PQexec(pg, QStringLiteral("drop table if exists %1; create table %1 (%2)").arg(QLatin1String(table), defs.join(u',')).toUtf8().constData())))
        return false;
    PGresult *copy = PQexec(pg, QStringLiteral("copy %1 (%2) from stdin").arg(QLatin1String(table), columns.join(u',')).toUtf8().constData());
    const bool copying = PQresultStatus(copy) == PGRES_COPY_IN;
    PQclear(copy);
    if (!copying)
        return false;
    sqlite3_prepare_v2(db, QStringLiteral("select %1 from %2").arg(columns.join(u','), QLatin1String(table)).toUtf8().constData(), -1, &st, nullptr);
    QByteArray buf;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < columns.size(); ++i) {
            if (i)
                buf += '\t';
            if (sqlite3_column_type(st, i) == SQLITE_NULL) {
                buf += "\\N";
                continue;
            }
            if (blob[size_t(i)]) {   // bytea's hex form, its backslash escaped for COPY
                buf += "\\\\x" + QByteArray(static_cast<const char *>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i)).toHex();
                continue;
            }
            QByteArray v(reinterpret_cast<const char *>(sqlite3_column_text(st, i)));
            v.replace('\\', "\\\\").replace('\t', "\\t").replace('\n', "\\n").replace('\r', "\\r");
            buf += v;
        }
        buf += '\n';
        if (buf.size() > (1 << 20)) {
            PQputCopyData(pg, buf.constData(), int(buf.size()));
            buf.clear();
        }
    }
    sqlite3_finalize(st);
    PQputCopyData(pg, buf.constData(), int(buf.size()));
    PQputCopyEnd(pg, nullptr);
    if (!ok(PQgetResult(pg)))
        return false;
    return ok(PQexec(pg, indexes)) && ok(PQexec(pg, QStringLiteral("analyze %1").arg(QLatin1String(table)).toUtf8().constData()));
}

inline QByteArray setting(PGconn *c, const char *name)
{
    PGresult *r = PQexec(c, (std::string("show ") + name).c_str());
    const QByteArray v = PQresultStatus(r) == PGRES_TUPLES_OK ? QByteArray(PQgetvalue(r, 0, 0)) : QByteArray("?");
    PQclear(r);
    return v;
}

} // namespace PgSide
#endif
