#pragma once
// The PostgreSQL side of the benches: a server named by the PG* variables of the environment
// (PGHOST, PGPORT, PGUSER, PGDATABASE), optional. Without one the bench prints why and goes on.

#ifdef QZORIN_BENCH_PG
#include <libpq-fe.h>

#include <QByteArray>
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

// Runs a query and reads every value of its result: its rows, or -1 with the engine's message
// on stderr.
inline qint64 readAll(PGconn *c, const QByteArray &sql)
{
    PGresult *r = PQexec(c, sql.constData());
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "PostgreSQL: %s\n", PQerrorMessage(c));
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

inline QByteArray setting(PGconn *c, const char *name)
{
    PGresult *r = PQexec(c, (std::string("show ") + name).c_str());
    const QByteArray v = PQresultStatus(r) == PGRES_TUPLES_OK ? QByteArray(PQgetvalue(r, 0, 0)) : QByteArray("?");
    PQclear(r);
    return v;
}

} // namespace PgSide
#endif
