#include "server/store/Store.h"

#include "platform/check/Check.h"
#include "platform/dataset/Packet.h"
#include "platform/text/Currency.h"
#include "platform/text/Error.h"
#include "platform/text/Gbk.h"
#include "rules/Names.h"
#include "server/store/MemberSearch.h"
#include "server/store/OnePerFile.h"
#include "server/store/PlanCheck.h"
#include "server/store/Schema.h"
#include "server/store/SchemaUpgrade.h"
#include "server/store/TillAccess.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

QString sqliteText(sqlite3 *db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

// The writers of one file take turns (WriteGate): those of this process queue for their
// turn before they ask SQLite for its write lock, so that SQLite's retries (sleeping 1, 2, 5,
// 10... ms in between) are not the queue. A writer without a turn (one statement of the
// server's own on its own, or another process on the same file) is waited for as before,
// woken by each commit of this process and trying again every millisecond.
//
// The turn also keeps the log (WAL) short: the commit that makes it long copies it back into
// the file before the turn passes on, so the next writer begins on a copied log and starts it
// again from its beginning. A writer that began before the copy would keep reading the log,
// and with the tills always writing one after another it would only grow, and every commit
// would copy it all again.
struct Commits
{
    std::mutex mutex;
    std::condition_variable done;
    quint64 count = 0;
};
Commits &commits()
{
    static Commits c;
    return c;
}
// Four times the engine's default of 1000: a copy writes each page the bills changed once,
// however often they changed it, and syncs twice, so fewer, longer copies cost each bill a
// quarter as much inside the turn. The log stays at 16 MB of 4 KB pages.
constexpr int AutoCheckpointPages = 4000;

// Functions the till's texts call: the dialect's own and the rewrites' (left, right, len,
// getdate, ifnull, substr), the aggregates and the plain text, number and date functions.
// Anything else (load_extension, fts3_tokenizer, printf, randomblob ...) is refused.
constexpr const char *AllowedFunctions[] = {
    "left", "right", "len", "getdate",
    "count", "sum", "total", "avg", "max", "min", "group_concat",
    "abs", "round", "coalesce", "ifnull", "nullif", "iif",
    "length", "lower", "upper", "ltrim", "rtrim", "trim", "replace", "substr", "substring",
    "instr", "char", "like", "glob",
    "date", "time", "datetime", "julianday", "strftime",
    "check_text_width",   // the width checks' triggers
    "match",              // the search indexes' queries the store adds to a search
};

bool allowedFunction(const char *name)
{
    if (!name)
        return false;
    for (const char *f : AllowedFunctions) {
        if (sqlite3_stricmp(f, name) == 0)
            return true;
    }
    return false;
}

bool sameName(const QString &a, const char *b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// Written only by the operator methods.
bool isOperatorTable(const QString &t) { return sameName(t, "Users") || sameName(t, "UserPopedom"); }
// What the server keeps for itself.
bool isServerTable(const QString &t)
{
    return sameName(t, "schema_version") || sameName(t, "legacy_passwords") || Schema::isServerTable(t)
        || MemberSearch::isIndexTable(t) || t.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
}
// The password hashes of operators and members: read by a till as NULL.
bool isPasswordColumn(const QString &table, const char *column)
{
    return column && ((sameName(table, "Users") && sqlite3_stricmp(column, "U_Pass") == 0)
                      || (sameName(table, "Member") && sqlite3_stricmp(column, "M_PassHash") == 0));
}
// The sign-ons and the remembered answers of writes: not even read by a till.
bool isSecretTable(const QString &t) { return sameName(t, "Sign_On") || sameName(t, "Call_Reply"); }
bool isSchemaTable(const QString &t)
{
    return sameName(t, "sqlite_master") || sameName(t, "sqlite_schema") || sameName(t, "sqlite_temp_master")
        || sameName(t, "sqlite_temp_schema");
}

bool oneOf(const QString &word, std::initializer_list<const char *> words)
{
    for (const char *w : words) {
        if (word == QLatin1String(w))
            return true;
    }
    return false;
}

// The statement forms a till may send are queries and writes of rows; the reason for any other.
QString refusedVerb(const QString &verb)
{
    if (oneOf(verb, {"SELECT", "WITH", "INSERT", "UPDATE", "DELETE", "REPLACE"}))
        return QString();
    if (verb.isEmpty())
        return QStringLiteral("不允许执行该语句：SQL语句只能查询和修改数据");
    QString why = QStringLiteral("SQL语句只能查询和修改数据");
    if (oneOf(verb, {"CREATE", "DROP", "ALTER", "REINDEX", "ANALYZE"}))
        why = QStringLiteral("数据库结构只能通过数据库升级修改");
    else if (oneOf(verb, {"BEGIN", "COMMIT", "END", "ROLLBACK", "SAVEPOINT", "RELEASE"}))
        why = QStringLiteral("每条语句由服务器单独提交，SQL语句不能开始或结束事务");
    return QStringLiteral("不允许执行 %1 语句：%2").arg(verb, why);
}

const char *structureChange(int action)
{
    switch (action) {
    case SQLITE_CREATE_INDEX: return "CREATE INDEX";
    case SQLITE_CREATE_TABLE: return "CREATE TABLE";
    case SQLITE_CREATE_TEMP_INDEX: return "CREATE TEMP INDEX";
    case SQLITE_CREATE_TEMP_TABLE: return "CREATE TEMP TABLE";
    case SQLITE_CREATE_TEMP_TRIGGER: return "CREATE TEMP TRIGGER";
    case SQLITE_CREATE_TEMP_VIEW: return "CREATE TEMP VIEW";
    case SQLITE_CREATE_TRIGGER: return "CREATE TRIGGER";
    case SQLITE_CREATE_VIEW: return "CREATE VIEW";
    case SQLITE_DROP_INDEX: return "DROP INDEX";
    case SQLITE_DROP_TABLE: return "DROP TABLE";
    case SQLITE_DROP_TEMP_INDEX: return "DROP TEMP INDEX";
    case SQLITE_DROP_TEMP_TABLE: return "DROP TEMP TABLE";
    case SQLITE_DROP_TEMP_TRIGGER: return "DROP TEMP TRIGGER";
    case SQLITE_DROP_TEMP_VIEW: return "DROP TEMP VIEW";
    case SQLITE_DROP_TRIGGER: return "DROP TRIGGER";
    case SQLITE_DROP_VIEW: return "DROP VIEW";
    case SQLITE_ALTER_TABLE: return "ALTER TABLE";
    case SQLITE_REINDEX: return "REINDEX";
    case SQLITE_ANALYZE: return "ANALYZE";
    default: return nullptr;
    }
}

std::atomic<int> g_readSeconds{TillSqlLimits().readSeconds};
// The time limit of a till statement before its operator has signed on.
constexpr int BeforeSignOnSeconds = 5;
std::atomic<int> g_writeSeconds{TillSqlLimits().writeSeconds};
std::atomic<qint64> g_resultBytes{TillSqlLimits().resultBytes};
std::atomic<void (*)(qint64)> g_packetGrowth{nullptr};
std::atomic<int> g_cacheMegabytes{StoreMemory().cacheMegabytes};
std::atomic<int> g_mapMegabytes{StoreMemory().mapMegabytes};
std::atomic<int> g_writeWaitSeconds{WriteTurns().waitSeconds};
std::atomic<bool> g_groupCommit{WriteTurns().groupCommit};
std::atomic<bool> g_writesOnlyInTransactions{false};
// Takes the write lock: the engine counts it a write, but it is how a transaction begins.
const QString BeginWrite = QStringLiteral("BEGIN IMMEDIATE");

// Engine steps between two looks at the till statement's deadline: microseconds apart.
constexpr int ProgressSteps = 1000;

qint64 steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// check_text_width(table, column, bytes, value, column, bytes, value ...): NULL, or the error
// that a value is wider than its column, counted as the till's dataset counts it: GBK bytes.
void checkTextWidth(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    for (int i = 1; i + 2 < argc; i += 3) {
        sqlite3_value *v = argv[i + 2];
        const int type = sqlite3_value_type(v);
        if (type == SQLITE_NULL || type == SQLITE_BLOB)
            continue;
        const int bytes = sqlite3_value_int(argv[i + 1]);
        const char *text = reinterpret_cast<const char *>(sqlite3_value_text(v));
        const int len = sqlite3_value_bytes(v);
        // A GBK character never takes more bytes than in UTF-8: most values stop here.
        if (!text || len <= bytes || Gbk::width(QString::fromUtf8(text, len)) <= bytes)
            continue;
        const QByteArray why = QStringLiteral("表 %1 的字段“%2”的内容超过%3个字节")
                                   .arg(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[0]))),
                                        QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[i]))))
                                   .arg(bytes)
                                   .toUtf8();
        sqlite3_result_error(ctx, why.constData(), int(why.size()));
        return;
    }
    sqlite3_result_null(ctx);
}

QString quotedName(const QString &name) { return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"'; }
QString quotedText(const QString &text) { return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\''; }

// Field type of a result column from the declared column type (see Schema.h). Read for every
// column of every packet: a type as short as ours ("VARCHAR(50)") is read without allocating.
bool fieldFromDecl(const char *decl, FieldDef *def)
{
    if (!decl)
        return false;
    std::string upper(decl);
    for (char &c : upper)
        c = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    const std::string_view d(upper);
    const auto has = [&d](const char *part) { return d.find(part) != std::string_view::npos; };
    if (d.starts_with("VARCHAR") || d.starts_with("NVARCHAR") || d.starts_with("CHAR")) {
        def->type = FieldType::String;
        const int width = SchemaInfo::declaredTextWidth(d);
        def->size = width > 0 ? width : 255;
    } else if (d == "TEXT" || has("CLOB") || d == "MEMO") {
        def->type = FieldType::Memo;
    } else if (d == "SMALLINT") {
        def->type = FieldType::SmallInt;
    } else if (has("INT")) {
        def->type = FieldType::Integer;
    } else if (d == "BIT" || d == "BOOLEAN") {
        def->type = FieldType::Boolean;
    } else if (d == "MONEY" || d.starts_with("DECIMAL") || d.starts_with("NUMERIC")) {
        def->type = FieldType::Currency;
    } else if (has("FLOA") || has("REAL") || has("DOUB")) {
        def->type = FieldType::Float;
    } else if (has("BLOB") || d == "IMAGE") {
        def->type = FieldType::Blob;
    } else {
        return false;
    }
    return true;
}

void bindArgs(sqlite3_stmt *st, const QVariantList &args)
{
    for (int i = 0; i < args.size(); ++i) {
        const QVariant &a = args[i];
        const int n = i + 1;
        if (!a.isValid() || a.isNull()) {
            sqlite3_bind_null(st, n);
            continue;
        }
        switch (a.typeId()) {
        case QMetaType::Bool:
            sqlite3_bind_int(st, n, a.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            sqlite3_bind_int64(st, n, a.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            sqlite3_bind_double(st, n, a.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = a.toByteArray();
            sqlite3_bind_blob64(st, n, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray u = a.toString().toUtf8();
            sqlite3_bind_text64(st, n, u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        }
    }
}

QVariant columnValue(sqlite3_stmt *st, int c)
{
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(st, c)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, c));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                          sqlite3_column_bytes(st, c)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c)));
    default:
        return QVariant();
    }
}

} // namespace

Store::Store(const QString &path, NewDatabase newDatabase) : m_path(path), m_newDatabase(newDatabase)
{
    const QByteArray file = QFile::encodeName(path);
    struct stat st;
    if (::stat(file.constData(), &st) != 0) {
        // Made here, readable by the server's user only, rather than by SQLite with the
        // process's default mode; the -wal and -shm files take the mode of the database file.
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            m_newFile = true;
        }
    } else if (S_ISREG(st.st_mode) && st.st_size == 0 && QFileInfo(path + QStringLiteral("-wal")).size() == 0) {
        if (newDatabase != NewDatabase::Allowed)
            throw StoreError(QStringLiteral("数据库文件 %1 是空文件（0 字节），里面没有数据。请从备份恢复该文件；"
                                            "若要在其中建立新的数据库，请用 --new-database 参数启动服务器。").arg(path));
        m_newFile = true;
    }

    int rc = sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        setBusyTimeout(10000);
        sqlite3_wal_hook(m_db, walCommitted, this);
        // Reading the catalogue tells a database from any other file before anything is
        // written. A commit acknowledged to a till must survive a power cut: without WAL that
        // takes FULL; in WAL the store syncs each commit itself (syncCommitsItself()).
        rc = sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master; PRAGMA synchronous=FULL; PRAGMA foreign_keys=OFF;",
                          nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        const QString why = fileProblem(rc);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw StoreError(why);
    }
    m_mapBytes = qint64(g_mapMegabytes.load()) << 20;
    const QByteArray memory = QStringLiteral("PRAGMA cache_size=-%1; PRAGMA mmap_size=%2;")
                                  .arg(qint64(g_cacheMegabytes.load()) * 1024)
                                  .arg(m_mapBytes)
                                  .toUtf8();
    sqlite3_exec(m_db, memory.constData(), nullptr, nullptr, nullptr);
    m_mapped = m_mapBytes > 0;
    try {
        m_writeGate = WriteGate::of(path);
        Dialect::registerFunctions(m_db);
        m_schema.load(m_db);
        m_memberSearch = MemberSearch::usable(*this);
        configureForTillSql();
        if (logIsWal())
            syncCommitsItself();
    } catch (...) {
        // No destructor runs for a store that failed to open: its connection (the schema
        // read so far, the statements prepared for the checks) is given back here.
        closeConnection();
        throw;
    }
}

// With WAL the engine's FULL syncs the log inside every commit, in the write turn. The store
// runs NORMAL instead, set once, and syncs each commit itself right after it (walCommitted),
// before the statement returns; a transaction's commit leaves it to the shared sync after the
// turn. Either way no commit is answered before a sync that covers it.
void Store::syncCommitsItself()
{
    if (m_syncsCommits)
        return;
    if (sqlite3_exec(m_db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) == SQLITE_OK)
        m_syncsCommits = true;
}

// What a failure of the database file means to whoever starts the server, and what to do.
QString Store::fileProblem(int rc) const
{
    switch (rc & 0xff) {
    case SQLITE_NOTADB:
        return QStringLiteral("数据库文件 %1 不是 SQLite 数据库，不是本系统的数据库；服务器没有改动它，也不会覆盖它"
                              "（--new-database 也不会）。请检查设置文件中的 database 或 --database 参数是否指向正确的文件，"
                              "或从备份恢复该文件，或把它移走后再启动服务器。")
            .arg(m_path);
    case SQLITE_CORRUPT:
        return QStringLiteral("数据库文件 %1 已损坏。请停止使用该文件并从备份恢复。").arg(m_path);
    case SQLITE_CANTOPEN:
        return QStringLiteral("无法打开数据库文件 %1。请检查它所在的文件夹是否存在，以及服务器的用户能否读写该文件和文件夹。").arg(m_path);
    case SQLITE_PERM:
    case SQLITE_READONLY:
        return QStringLiteral("服务器的用户不能写入数据库文件 %1。请检查该文件、它的 -wal、-shm 文件和所在文件夹的权限。").arg(m_path);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("数据库文件 %1 正被另一个程序占用。请关闭该程序（或另一个服务器）后再启动。").arg(m_path);
    case SQLITE_FULL:
        return QStringLiteral("数据库文件 %1 所在的磁盘已满。请腾出空间后再启动服务器。").arg(m_path);
    case SQLITE_IOERR:
        return QStringLiteral("读写数据库文件 %1 时出错。请检查磁盘，必要时从备份恢复该文件。").arg(m_path);
    case SQLITE_NOMEM:
        return QStringLiteral("打开数据库文件 %1 时内存不足。请关闭其他程序后再启动服务器。").arg(m_path);
    default:
        return QStringLiteral("无法使用数据库文件 %1（%2）。请检查该文件，必要时从备份恢复。")
            .arg(m_path, QString::fromUtf8(sqlite3_errstr(rc)));
    }
}

// The database holds the operators' password hashes: only the server's user reads it. A file
// made by an earlier release, or copied in by hand, loses the rights of others here.
void Store::restrictToOwner() const
{
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QByteArray file = QFile::encodeName(m_path + suffix);
        struct stat st;
        if (::stat(file.constData(), &st) != 0 || (st.st_mode & 077) == 0)
            continue;
        if (::chmod(file.constData(), st.st_mode & 0700) == 0)
            qInfo().noquote() << "made" << m_path + suffix << "readable by its owner only";
        else
            qWarning().noquote() << "cannot make" << m_path + suffix << "readable by its owner only:" << std::strerror(errno);
    }
}

Store::~Store()
{
    closeConnection(true);
}

void Store::closeConnection(bool keepStatistics)
{
    m_cache.clear();
    for (auto *st : std::as_const(m_own))
        sqlite3_finalize(st);
    m_own.clear();
    if (keepStatistics)
        keepStatisticsCurrent();
    // A statement left unfinalized keeps the whole connection (its schema and cache) alive.
    if (const int rc = sqlite3_close(m_db); rc != SQLITE_OK)
        qWarning().noquote() << "the database connection of" << m_path << "did not close:" << sqlite3_errstr(rc);
    m_db = nullptr;
}

void Store::keepStatisticsCurrent()
{
    // The plans must stay searches with the statistics a shop's file gathers: they are kept
    // current by the engine's own judgement of what this connection used (a table that grew
    // much, one never measured), read from a sample of each index so that it costs
    // milliseconds even on a large file. A busy file is left for the next time.
    if (m_writer)
        return m_writer->keepStatisticsCurrent();   // inside the turn: on the connection that holds the lock
    if (!m_db || sqlite3_db_readonly(m_db, "main") == 1)
        return;
    sqlite3_exec(m_db, "PRAGMA analysis_limit=400; PRAGMA optimize;", nullptr, nullptr, nullptr);
}

namespace {
std::atomic<int> g_schemaGeneration{0};
}

void Store::announceSchemaChange()
{
    ++g_schemaGeneration;
}

void Store::followSchemaChanges()
{
    if (schemaChanged())
        reloadSchema();
}

// Announced by this process, or made on the file by another program.
bool Store::schemaChanged()
{
    return m_schemaGeneration != g_schemaGeneration.load(std::memory_order_relaxed) || m_schemaCookie != schemaCookie();
}

int Store::schemaCookie()
{
    return scalar(QStringLiteral("PRAGMA main.schema_version")).toInt();
}

// The width checks name the columns: before the server's own SQL drops or alters a table,
// they go; the next look at the schema makes them again for the new columns.
void Store::dropWidthChecksBefore(const QString &sql)
{
    if (m_widthTriggers.isEmpty())
        return;
    const QStringView head = QStringView(sql).trimmed();
    if (!head.startsWith(u"DROP", Qt::CaseInsensitive) && !head.startsWith(u"ALTER", Qt::CaseInsensitive))
        return;
    removeWidthChecks();
    m_schemaCookie = -1;
}

void Store::removeWidthChecks()
{
    for (const QString &name : std::as_const(m_widthTriggers))
        sqlite3_exec(m_db, QStringLiteral("DROP TRIGGER IF EXISTS temp.%1").arg(quotedName(name)).toUtf8().constData(),
                     nullptr, nullptr, nullptr);
    m_widthTriggers.clear();
}

void Store::interrupt()
{
    m_interrupted = true;
    sqlite3_interrupt(m_db);
    std::lock_guard lock(m_lendMutex);
    if (m_writer)
        m_writer->interrupt();
}

void Store::reloadSchema()
{
    m_schemaGeneration = g_schemaGeneration.load();
    m_cache.clear();
    m_schema.load(m_db);
    m_memberSearch = MemberSearch::usable(*this);
    installWidthChecks();
    m_schemaCookie = schemaCookie();
}

void Store::fail(const QString &what, int rc)
{
    if (rc == SQLITE_INTERRUPT && m_writeTimedOut)
        failWriteTimeLimit();
    // The authorizer's reason belongs to this failure only.
    QString why = std::exchange(m_refusal, QString());
    if (const QString sync = std::exchange(m_syncFailure, QString()); !sync.isEmpty())
        throw StoreError(sync);   // committed, but not known to be on the disk
    // Stopped by interrupt(), while being prepared or while stepping.
    if (why.isEmpty() && rc == SQLITE_INTERRUPT)
        why = QStringLiteral("SQL语句已中断");
    if (why.isEmpty())
        why = rc == SQLITE_AUTH ? QStringLiteral("不允许执行该语句") : sqliteText(m_db);
    throw StoreError(QStringLiteral("%1：%2").arg(what, why));
}

// --- what the till's text may do ---

void Store::setTillSqlLimits(const TillSqlLimits &limits)
{
    g_readSeconds = limits.readSeconds;
    g_writeSeconds = limits.writeSeconds;
    g_resultBytes = limits.resultBytes;
}

void Store::setMemory(const StoreMemory &memory)
{
    g_cacheMegabytes = memory.cacheMegabytes;
    g_mapMegabytes = memory.mapMegabytes;
}

void Store::setWritesOnlyInTransactions(bool on)
{
    g_writesOnlyInTransactions = on;
}

void Store::setWriteTurns(const WriteTurns &turns)
{
    g_writeWaitSeconds = turns.waitSeconds;
    g_groupCommit = turns.groupCommit;
}

void Store::setPacketGrowth(void (*grew)(qint64 bytes))
{
    g_packetGrowth = grew;
}

TillSqlLimits Store::tillSqlLimits()
{
    return {g_readSeconds.load(), g_writeSeconds.load(), g_resultBytes.load()};
}

void Store::configureForTillSql()
{
    // A tokenizer is a pointer handed to the engine: never one that a text supplies.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    // No text writes the schema table, the pages under it or the shadow tables of the engine.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_set_authorizer(m_db, authorize, this);
    sqlite3_progress_handler(m_db, ProgressSteps, progress, this);
    sqlite3_create_function_v2(m_db, "check_text_width", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                               nullptr, checkTextWidth, nullptr, nullptr, nullptr);
    // A runaway write holds the write lock until its time limit: the others wait longer.
    setBusyTimeout(std::max(10000, tillSqlLimits().writeSeconds * 1000 + 5000));
    installWidthChecks();
    m_schemaCookie = schemaCookie();
}

// Every text column with a width gets a check on this connection (temporary triggers: the
// file stays as it is, and every write through the server is covered, the till's text and
// the typed methods alike). An update checks only the values it changes, so that an older
// row that is already too wide can still be edited elsewhere. The password column holds the
// server's hash, wider than the column the till knows.
void Store::installWidthChecks()
{
    removeWidthChecks();
    const bool own = sqlite3_get_autocommit(m_db) != 0;
    if (own)
        sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
    for (const QString &table : m_schema.tableNames()) {
        if (isServerTable(table))
            continue;
        QStringList inserted, updated;
        for (const SchemaInfo::BoundedText &c : m_schema.boundedTextColumns(table)) {
            if (isPasswordColumn(table, c.column.toUtf8().constData()))
                continue;
            const QString head = QStringLiteral("%1, %2").arg(quotedText(c.column)).arg(c.bytes);
            const QString col = quotedName(c.column);
            inserted << QStringLiteral("%1, NEW.%2").arg(head, col);
            updated << QStringLiteral("%1, CASE WHEN NEW.%2 IS OLD.%2 COLLATE BINARY THEN NULL ELSE NEW.%2 END").arg(head, col);
        }
        if (inserted.isEmpty())
            continue;
        for (const bool insert : {true, false}) {
            const QString name = QStringLiteral("width_%1_%2").arg(table, insert ? QStringLiteral("ins") : QStringLiteral("upd"));
            const QByteArray sql = QStringLiteral("CREATE TEMP TRIGGER %1 BEFORE %2 ON main.%3 BEGIN SELECT check_text_width(%4, %5); END")
                                       .arg(quotedName(name), insert ? QStringLiteral("INSERT") : QStringLiteral("UPDATE"),
                                            quotedName(table), quotedText(table),
                                            (insert ? inserted : updated).join(QStringLiteral(", ")))
                                       .toUtf8();
            // A table that takes no trigger (a virtual table of an older file) goes unchecked.
            if (sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
                m_widthTriggers << name;
            else
                qWarning().noquote() << "no width check on" << table << ":" << sqliteText(m_db);
        }
    }
    if (own)
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
}

int Store::authorize(void *self, int action, const char *a1, const char *a2, const char *db, const char *inner)
{
    auto *s = static_cast<Store *>(self);
    return s->m_clientSql ? s->authorizeTill(action, a1, a2, db, inner) : SQLITE_OK;
}

int Store::authorizeTill(int action, const char *a1, const char *a2, const char *db, const char *inner)
{
    auto deny = [this](const QString &why) {
        if (m_refusal.isEmpty())
            m_refusal = why;
        return SQLITE_DENY;
    };
    const QString table = QString::fromUtf8(a1 ? a1 : "");
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_READ:
        // The tables themselves and what the text names itself (a WITH table, a sub-query:
        // no database); no table of the engine, no virtual table it offers.
        if (isSchemaTable(table) || isSecretTable(table) || (!m_schema.isTable(table) && db && *db))
            return deny(QStringLiteral("SQL语句不能读取 %1").arg(table));
        if (m_tillStage == TillStage::BeforeSignOn && !TillAccess::readableBeforeSignOn(table, QString::fromUtf8(a2 ? a2 : "")))
            return deny(QStringLiteral("请先登录操作员！"));
        // The hashes stay on the server: the column reads as NULL, in a condition as well.
        return isPasswordColumn(table, a2) ? SQLITE_IGNORE : SQLITE_OK;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        if (isOperatorTable(table))
            return deny(QStringLiteral("不能用SQL语句修改表 %1：操作员和权限只能通过操作员设置修改").arg(table));
        // The engine writes its schema table for a structure change, and updates it to
        // connect a virtual table.
        if (isSchemaTable(table))
            return deny(action == SQLITE_UPDATE ? QStringLiteral("SQL语句不能使用虚拟表")
                                                : QStringLiteral("不能用SQL语句修改数据库结构：数据库结构只能通过数据库升级修改"));
        // The search indexes follow every write of their tables through their triggers; the
        // tables under them are written by the engine's index itself, which takes no other
        // writer of them (the connection is defensive).
        if (MemberSearch::isIndexWrite(table, inner))
            return SQLITE_OK;
        if (isServerTable(table) || !m_schema.isTable(table))
            return deny(QStringLiteral("不能用SQL语句修改表 %1：它由服务器维护").arg(table));
        // The schema's own triggers keep a row as its table defines (a Boolean stored as 1);
        // the till's text can make none, so what they write follows from a write let through.
        if (inner)
            return SQLITE_OK;
        // A member's password is set by the member methods and checked by the server alone.
        if (action == SQLITE_UPDATE && sameName(table, "Member") && a2
            && (sqlite3_stricmp(a2, "M_Pass") == 0 || sqlite3_stricmp(a2, "M_PassHash") == 0))
            return deny(QStringLiteral("不能用SQL语句修改会员密码"));
        {
            const TillAccess::Write write = action == SQLITE_INSERT   ? TillAccess::Write::Insert
                                            : action == SQLITE_UPDATE ? TillAccess::Write::Update
                                                                      : TillAccess::Write::Delete;
            if (const QString why = TillAccess::writeRefusal(write, table, QString::fromUtf8(a2 ? a2 : "")); !why.isEmpty())
                return deny(why);
            // Judged once the statement is prepared: no SQL may run inside the authorizer.
            if (TillAccess::writeNeedsRight(table) && !m_writesByRight.contains(std::pair{write, table}))
                m_writesByRight.append({write, table});
        }
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        return allowedFunction(a2) ? SQLITE_OK
                                   : deny(QStringLiteral("SQL语句不能调用函数 %1").arg(QString::fromUtf8(a2 ? a2 : "")));
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        return deny(QStringLiteral("SQL语句不能开始或结束事务：每条语句由服务器单独提交"));
    case SQLITE_PRAGMA:
        // Read by the members' search index to see whether another connection wrote it.
        if (a1 && sqlite3_stricmp(a1, "data_version") == 0 && !a2)
            return SQLITE_OK;
        return deny(QStringLiteral("SQL语句不能执行 PRAGMA"));
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return deny(QStringLiteral("SQL语句不能附加或分离数据库"));
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_VTABLE:
        return deny(QStringLiteral("SQL语句不能使用虚拟表"));
    default:
        break;
    }
    // CREATE, DROP, ALTER and whatever else a later engine asks about
    const char *change = structureChange(action);
    const QString object = QString::fromUtf8(action == SQLITE_ALTER_TABLE ? (a2 ? a2 : "") : (a1 ? a1 : ""));
    return deny(change ? QStringLiteral("不能用SQL语句修改数据库结构（%1 %2）：数据库结构只能通过数据库升级修改")
                             .arg(QLatin1String(change), object)
                       : QStringLiteral("不允许执行该语句"));
}

void Store::setBusyTimeout(int ms)
{
    m_busyTimeoutMs = ms;
    sqlite3_busy_handler(m_db, busyWait, this);
}

int Store::busyWait(void *self, int count)
{
    auto *s = static_cast<Store *>(self);
    const qint64 now = steadyNanoseconds();
    if (count == 0)
        s->m_busySince = now;
    else if (now - s->m_busySince > qint64(s->m_busyTimeoutMs) * 1000000)
        return 0;
    Commits &c = commits();
    std::unique_lock lock(c.mutex);
    const quint64 seen = c.count;
    c.done.wait_for(lock, std::chrono::milliseconds(1), [&] { return c.count != seen; });
    return 1;
}

// After each commit, with SQLite's write lock let go but the turn still held.
int Store::walCommitted(void *self, sqlite3 *db, const char *name, int pages)
{
    auto *s = static_cast<Store *>(self);
    // Synced before the checkpoint: the copy into the file must not wait for it, and the
    // commit is answered only once it is on the disk, copied or not.
    int rc = SQLITE_OK;
    if (s->m_syncsCommits && !s->m_commitSyncShared) {
        try {
            s->m_writeGate->waitDurable(s->m_writeGate->committed(), [s] { s->syncLog(); });
        } catch (const StoreError &e) {
            s->m_syncFailure = e.message();
            rc = SQLITE_IOERR;
        }
    }
    if (pages >= AutoCheckpointPages)
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    Commits &c = commits();
    {
        std::lock_guard lock(c.mutex);
        ++c.count;
    }
    c.done.notify_all();
    return rc;
}

int Store::progress(void *self)
{
    auto *s = static_cast<Store *>(self);
    if (s->m_deadline == 0 && s->m_writeDeadline == 0)
        return 0;   // the server's own SQL outside a limited write: only interrupt() stops it
    if (s->m_deadline != 0 && s->m_interrupted.load(std::memory_order_relaxed))
        return 1;
    const qint64 now = steadyNanoseconds();
    if (s->m_writeDeadline != 0 && now > s->m_writeDeadline) {
        s->m_writeTimedOut = true;
        s->m_timedOut = s->m_deadline != 0;   // a till statement ran into it: its peer is slowed down
        return 1;
    }
    if (s->m_deadline != 0 && now > s->m_deadline) {
        s->m_timedOut = true;
        return 1;
    }
    return 0;
}

// One till statement being stepped: its time limit runs, and the authorizer stays on, for
// the engine prepares the statement again by itself after a change of the schema. Whatever
// happens, no transaction is left open.
class Store::TillRun
{
public:
    TillRun(Store &s, sqlite3_stmt *st)
        : m_s(s), m_write(!sqlite3_stmt_readonly(st)), m_outer(sqlite3_get_autocommit(s.m_db) == 0)
    {
        const TillSqlLimits limits = tillSqlLimits();
        s.m_limitSeconds = m_write ? limits.writeSeconds : limits.readSeconds;
        // What the login window reads takes a moment; before sign-on the stores are shared.
        if (s.m_tillStage == TillStage::BeforeSignOn)
            s.m_limitSeconds = std::min(s.m_limitSeconds, BeforeSignOnSeconds);
        s.m_deadline = steadyNanoseconds() + qint64(s.m_limitSeconds) * 1000000000LL;
        s.m_timedOut = false;
        s.m_refusal.clear();
        s.m_clientSql = true;
    }
    ~TillRun()
    {
        m_s.m_clientSql = false;
        m_s.m_deadline = 0;
        // A transaction the server opened around the call (a write remembered by its request
        // id) is the server's to end; only one left behind by the statement itself goes.
        if (!m_outer && !sqlite3_get_autocommit(m_s.m_db))
            sqlite3_exec(m_s.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    TillRun(const TillRun &) = delete;
    TillRun &operator=(const TillRun &) = delete;

    // The reason of a failed step, as the till shows it.
    [[noreturn]] void failed(const QString &what, int rc)
    {
        m_s.m_clientSql = false;
        if (rc == SQLITE_INTERRUPT && m_s.m_writeTimedOut)
            m_s.failWriteTimeLimit();
        if (rc == SQLITE_INTERRUPT && m_s.m_timedOut)
            throw StoreError(m_write ? QStringLiteral("%1：SQL语句超过了 %2 秒的时限，已停止，没有做任何修改").arg(what).arg(m_s.m_limitSeconds)
                                     : QStringLiteral("%1：查询超过了 %2 秒的时限，已停止，请缩小查询范围").arg(what).arg(m_s.m_limitSeconds));
        m_s.fail(what, rc);   // an interrupt says so there, as one during the prepare does
    }

private:
    Store &m_s;
    bool m_write;
    bool m_outer;
};

int Store::schemaVersion()
{
    if (!tableExists(QStringLiteral("schema_version")))
        return 0;
    return scalar(QStringLiteral("SELECT version FROM schema_version")).toInt();
}

Store::SchemaState Store::ensureSchema(const QString &adminPasswordHash)
{
    return ensureSchema([&] { return adminPasswordHash; });
}

Store::SchemaState Store::ensureSchema(const std::function<QString()> &adminPasswordHash)
{
    SchemaState state{SchemaState::Current, 0, 0};
    bool ours = false, empty = false;
    try {
        state.versionBefore = schemaVersion();
        Schema::refuseNewerVersion(state.versionBefore);
        // A file of an earlier release (or restored by hand) may lack the version row; it
        // always held the members and the operators.
        ours = state.versionBefore > 0
            || scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND lower(name) IN ('member', 'users')")).toInt() == 2;
        empty = scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite!_%' ESCAPE '!'")).toInt() == 0;
    } catch (const StoreError &e) {
        throw StoreError(QStringLiteral("数据库文件 %1：%2").arg(m_path, e.message()));
    }
    if (!ours && !m_newFile && m_newDatabase != NewDatabase::Allowed) {
        throw StoreError(empty ? QStringLiteral("数据库文件 %1 是一个空的 SQLite 数据库，没有本系统的数据表。请从备份恢复该文件；"
                                                "若要在其中建立新的数据库，请用 --new-database 参数启动服务器。").arg(m_path)
                               : QStringLiteral("数据库文件 %1 不是本系统的数据库（其中没有会员表 Member 和操作员表 Users），服务器没有改动它。"
                                                "请检查设置文件中的 database 或 --database 参数是否指向正确的文件；"
                                                "若确要在该文件中建立本系统的数据表，请用 --new-database 参数启动服务器。").arg(m_path));
    }

    if (!ours || state.versionBefore < Schema::version()) {
        makeCurrent(ours, adminPasswordHash, &state);
        reloadSchema();
    }
    // The file is the server's from here on (a refused one was not touched, not even its
    // journal mode).
    m_logFolderSynced = nullptr;   // the log may be a new file
    const int rc = sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw StoreError(fileProblem(rc));
    if (logIsWal())
        syncCommitsItself();
    makeServerTables();
    MemberSearch::ensure(*this);
    restrictToOwner();
    return state;
}

void Store::makeCurrent(bool upgrade, const std::function<QString()> &adminPasswordHash, SchemaState *state)
{
    try {
        Transaction t(*this);
        if (upgrade) {
            state->kind = SchemaState::Upgraded;
            state->changes = Schema::upgrade(*this);
        } else {
            state->kind = SchemaState::Created;
            for (const QString &s : Schema::createStatements())
                exec(s);
            for (const QString &s : Schema::seedStatements())
                exec(s);
            exec(QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"));
            exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"), {Schema::version()});
            exec(QStringLiteral("UPDATE Users SET U_Pass=? WHERE U_Name=?"), {adminPasswordHash(), QString::fromUtf16(Names::Admin)});
        }
        t.commit();
    } catch (const StoreError &e) {
        throw StoreError(QStringLiteral("数据库文件 %1 %2失败，文件没有任何改动：%3。请修正该文件中的数据或从备份恢复后再启动服务器。")
                             .arg(m_path, upgrade ? QStringLiteral("升级到当前版本") : QStringLiteral("建立新数据库"), e.message()));
    }
}

sqlite3_stmt *Store::prepareCached(const QString &sql)
{
    if (sqlite3_stmt *st = m_cache.find(sql)) {
        sqlite3_reset(st);
        return st;
    }
    sqlite3_stmt *st = nullptr;
    const QByteArray u = sql.toUtf8();
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, u.constData(), int(u.size()), SQLITE_PREPARE_PERSISTENT, &st, &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        fail(QStringLiteral("SQL语句执行失败"), rc);
    }
    if (!st)
        throw StoreError(QStringLiteral("SQL语句为空"));
    // Two statements with no ';' between them still are two: refuse what the engine left over.
    if (tail && !QByteArray(tail).trimmed().isEmpty()) {
        sqlite3_finalize(st);
        throw StoreError(QStringLiteral("一次只能执行一条SQL语句"));
    }
    m_cache.insert(sql, st);
    return st;
}

sqlite3_stmt *Store::prepareOwn(const QString &sql, const QVariantList &args)
{
    statementStarts();
    refuseAfterWriteDeadline();
    sqlite3_stmt *st = m_own.value(sql);
    if (st) {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    } else {
        const QByteArray u = sql.toUtf8();
        const int rc = sqlite3_prepare_v3(m_db, u.constData(), int(u.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(st);
            fail(QStringLiteral("数据库操作失败"), rc);
        }
        m_own.insert(sql, st);
        PlanCheck::note(m_db, sql);
    }
    bindArgs(st, args);
    return st;
}

// Encodes every row of a stepped statement. Column types follow the declared types;
// an expression column takes the kind of its values, and one that mixes text with
// numbers (a UNION of both) is sent as text throughout.
// The answer to the till's query goes in parts while it is stepped when the caller takes
// parts and the rows pass one part: each with the fields as known so far, then a tail with
// the fields as they turned out (a column that changed its kind on the way makes the till
// decode the rows again, so it sees what it would have had whole). A result that fits one
// part is sent whole.
QByteArray Store::packetFrom(sqlite3_stmt *st, const QString &what, TillRun *run, QueryHead *head)
{
    constexpr qsizetype PartBytes = 128 * 1024;
    PacketParts *const parts = run ? Packet::claimParts() : nullptr;
    bool inParts = false;     // a part has gone: the answer ends with a tail
    qint64 sentBytes = 0;     // of this attempt, for the size limit
    const qint64 maxBytes = run ? tillSqlLimits().resultBytes : 0;
    // Checked while the packet grows: a runaway query stops long before memory runs out.
    auto *const grew = g_packetGrowth.load();
    auto checkSize = [&](const PacketBuilder &b, qint64 more) {
        if (grew) {
            try {
                grew(b.byteSize() + more);
            } catch (const PlatformError &e) {
                sqlite3_reset(st);
                throw StoreError(e.message());
            }
        }
        if (maxBytes <= 0 || sentBytes + b.byteSize() + more <= maxBytes)
            return;
        sqlite3_reset(st);
        throw StoreError(QStringLiteral("%1：查询结果超过了 %2 MB 的上限，请缩小查询范围").arg(what).arg(maxBytes >> 20));
    };
    // A large cell is checked before it is copied in; smaller ones with their row.
    constexpr int LargeCell = 64 * 1024;
    const int n = sqlite3_column_count(st);
    std::vector<FieldDef> fields(static_cast<size_t>(n));
    std::vector<bool> declared(static_cast<size_t>(n)), forceText(static_cast<size_t>(n), false);
    for (int c = 0; c < n; ++c) {
        fields[c].name = QString::fromUtf8(sqlite3_column_name(st, c));
        declared[c] = fieldFromDecl(sqlite3_column_decltype(st, c), &fields[c]);
    }

    for (int attempt = 0; attempt < 2; ++attempt) {
        PacketBuilder b;
        // per undeclared column: 1 int, 2 real, 4 text, 8 blob seen
        std::vector<int> seen(static_cast<size_t>(n), 0);
        std::vector<int> widest(static_cast<size_t>(n), 1);
        std::vector<bool> fraction(static_cast<size_t>(n), false);
        bool mixed = false;
        if (head) {
            head->rows = 0;
            head->first.clear();
        }
        // The fields as the rows so far make them.
        auto fieldsSoFar = [&] {
            std::vector<FieldDef> out = fields;
            for (int c = 0; c < n; ++c) {
                if (declared[c]) {
                    if (fraction[c] && (out[c].type == FieldType::Integer || out[c].type == FieldType::SmallInt))
                        out[c].type = FieldType::Float;
                    continue;
                }
                if (forceText[c] || (seen[c] & 4) || seen[c] == 0) {
                    out[c].type = FieldType::String;
                    out[c].size = std::max(widest[c], 1);
                } else if (seen[c] & 8) {
                    out[c].type = FieldType::Blob;
                } else if (seen[c] & 2) {
                    out[c].type = FieldType::Float;
                } else {
                    out[c].type = FieldType::Integer;
                }
            }
            return out;
        };
        bool begun = false;   // in this attempt
        int sentRows = 0;
        sentBytes = 0;
        auto sendPart = [&] {
            try {
                if (!begun)
                    parts->begin(fieldsSoFar());
                begun = inParts = true;
                if (b.rowCount() > 0)
                    parts->rows(b.rowCount(), b.rows());
            } catch (const PlatformError &e) {
                sqlite3_reset(st);
                throw StoreError(e.message());
            }
            sentRows += b.rowCount();
            sentBytes += b.byteSize();
            b.clearRows();
        };
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (head && head->rows++ == 0) {
                for (const int c : head->columns)
                    head->first.append(c >= 0 && c < n ? columnValue(st, c) : QVariant());
            }
            b.beginRow();
            for (int c = 0; c < n; ++c) {
                // The cell's value read once: every sqlite3_column_* call looks the column up again.
                // (The connection is this thread's alone, so the value is safe to read.)
                sqlite3_value *const cell = sqlite3_column_value(st, c);
                const int t = sqlite3_value_type(cell);
                if (t == SQLITE_NULL) {
                    b.addNull();
                    continue;
                }
                const FieldType ft = declared[c] ? fields[c].type : FieldType::Memo;
                const bool asText = forceText[c] || (declared[c] && (ft == FieldType::String || ft == FieldType::Memo));
                if (asText || t == SQLITE_TEXT) {
                    if (declared[c] && !asText) {
                        // a text in a numeric column: send what it reads as
                        const char *txt = reinterpret_cast<const char *>(sqlite3_value_text(cell));
                        bool ok = false;
                        const double v = QByteArray(txt).trimmed().toDouble(&ok);
                        if (!ok) { b.addNull(); continue; }
                        if (ft == FieldType::Currency) b.addCurrencyRaw(Currency::fromDouble(v).raw());
                        else if (ft == FieldType::Boolean) b.addBool(v != 0);
                        else if (ft == FieldType::Float || v != std::floor(v)) { b.addDouble(v); fraction[c] = true; }
                        else b.addInt(qint64(v));
                        continue;
                    }
                    const char *txt = reinterpret_cast<const char *>(sqlite3_value_text(cell));
                    const int len = sqlite3_value_bytes(cell);
                    if (len > LargeCell)
                        checkSize(b, len);
                    b.addText(txt, len);
                    if (!declared[c]) {
                        seen[c] |= 4;
                        widest[c] = std::max(widest[c], len);
                    }
                    continue;
                }
                if (t == SQLITE_BLOB) {
                    if (sqlite3_value_bytes(cell) > LargeCell)
                        checkSize(b, sqlite3_value_bytes(cell));
                    b.addBytes(static_cast<const char *>(sqlite3_value_blob(cell)), sqlite3_value_bytes(cell));
                    seen[c] |= 8;
                    continue;
                }
                if (declared[c]) {
                    switch (ft) {
                    case FieldType::Currency:
                        if (t == SQLITE_INTEGER) b.addCurrencyRaw(sqlite3_value_int64(cell) * Currency::Scale);
                        else b.addCurrencyRaw(Currency::fromDouble(sqlite3_value_double(cell)).raw());
                        break;
                    case FieldType::Boolean:
                        b.addBool(sqlite3_value_int64(cell) != 0);
                        break;
                    case FieldType::Float:
                        b.addDouble(sqlite3_value_double(cell));
                        break;
                    default:
                        if (t == SQLITE_FLOAT) {
                            const double v = sqlite3_value_double(cell);
                            if (v != std::floor(v)) fraction[c] = true;
                            b.addDouble(v);
                        } else {
                            b.addInt(sqlite3_value_int64(cell));
                        }
                    }
                    continue;
                }
                if (t == SQLITE_INTEGER) {
                    b.addInt(sqlite3_value_int64(cell));
                    seen[c] |= 1;
                } else {
                    b.addDouble(sqlite3_value_double(cell));
                    seen[c] |= 2;
                }
            }
            b.endRow();
            checkSize(b, 0);
            if (parts && b.byteSize() >= PartBytes)
                sendPart();
        }
        if (rc != SQLITE_DONE) {
            sqlite3_reset(st);
            if (run)
                run->failed(what, rc);
            fail(what, rc);
        }
        for (int c = 0; c < n; ++c) {
            if (!declared[c] && (seen[c] & 4) && (seen[c] & 3) && !forceText[c]) {
                forceText[c] = true;
                mixed = true;
            }
        }
        if (mixed && attempt == 0) {
            sqlite3_reset(st);
            continue;
        }
        const std::vector<FieldDef> out = fieldsSoFar();
        sqlite3_reset(st);
        if (inParts) {
            // A start over that sent nothing yet still says so before its rows.
            sendPart();
            return Packet::tail(out, sentRows);
        }
        return b.finish(out);
    }
    return {};
}

sqlite3_stmt *Store::prepareTill(const QString &text, bool queryOnly, TillStage stage, const TillWriteRight *writeRight,
                                 bool *oneOff)
{
    statementStarts();
    refuseAfterWriteDeadline();
    // An interrupt meant for an earlier statement does not stop this one.
    m_interrupted = false;
    followSchemaChanges();
    // The statements held were let through for the texts of another stage.
    if (stage != m_tillStage) {
        m_cache.clear();
        m_tillStage = stage;
    }
    const QString notQuery = QStringLiteral("查询只能执行SELECT语句");
    Dialect::Result r = Dialect::rewrite(text, m_schema, Dialect::Literals::Bind);
    if (!r.ok())
        throw StoreError(r.error);
    if (const QString why = refusedVerb(r.verb); !why.isEmpty())
        throw StoreError(why);
    if (queryOnly && r.kind != Dialect::Kind::Query)
        throw StoreError(notQuery);
    bool throughIndex = false;
    if (m_memberSearch && r.kind == Dialect::Kind::Query) {
        if (QString indexed = MemberSearch::throughIndex(r.sql, r.literals, m_schema); !indexed.isEmpty()) {
            r.sql = std::move(indexed);
            throughIndex = true;
        }
    }
    sqlite3_stmt *st = m_cache.find(r.sql);
    // A write judged by the rights is not kept in the cache: it is the caller's once returned,
    // and finalized here on any refusal (a statement left behind keeps the connection open).
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> uncached(nullptr, sqlite3_finalize);
    if (st) {
        sqlite3_reset(st);
    } else {
        m_clientSql = true;
        m_refusal.clear();
        m_writesByRight.clear();
        // A search through the indexes is driven by them whatever its texts: planned without
        // its values, the next text bound does not make the engine plan it again (a LIKE with
        // a bound pattern otherwise does, at every run).
        const bool stable = throughIndex && sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_QPSG, 1, nullptr) == SQLITE_OK;
        try {
            st = prepareCached(r.sql);
        } catch (...) {
            m_clientSql = false;
            if (stable)
                sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_QPSG, 0, nullptr);
            throw;
        }
        m_clientSql = false;
        if (stable)
            sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_QPSG, 0, nullptr);
        if (!m_writesByRight.isEmpty()) {
            // Never held: the next run is judged again, by the rights as they are then.
            uncached.reset(m_cache.take(r.sql));
            st = uncached.get();
            const auto writes = std::exchange(m_writesByRight, {});
            for (const auto &[write, table] : writes) {
                const QString why = writeRight && *writeRight ? (*writeRight)(write, table) : TillAccess::refusalWithoutRight(table);
                if (!why.isEmpty())
                    throw StoreError(why);
            }
            if (!oneOff)
                throw StoreError(notQuery);
        }
    }
    if (queryOnly && !sqlite3_stmt_readonly(st)) {
        m_cache.remove(r.sql);
        throw StoreError(notQuery);
    }
    // The engine asks the authorizer about the row an insert or update replaces, or the
    // columns an upsert sets, no more than about the insert itself.
    if (!r.rowReplacing.isEmpty())
        throw StoreError(QStringLiteral("不允许执行 %1：SQL语句不能替换或改写已有的行").arg(r.rowReplacing));
    for (int i = 0; i < r.literals.size(); ++i) {
        const Dialect::Literal &v = r.literals[i];
        if (v.type == Dialect::Literal::Type::Integer) {
            sqlite3_bind_int64(st, i + 1, v.integer);
        } else {
            const QByteArray u = v.text.toUtf8();
            sqlite3_bind_text64(st, i + 1, u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
    }
    if (uncached)
        *oneOff = true;
    return uncached ? uncached.release() : st;
}

QByteArray Store::clientQuery(const QString &text, TillStage stage)
{
    if (Store *w = lent())
        return w->clientQuery(text, stage);
    readWithMap();
    sqlite3_stmt *st = prepareTill(text, true, stage);
    TillRun run(*this, st);
    return packetFrom(st, QStringLiteral("查询失败"), &run);
}

int Store::clientExec(const QString &text, const TillWriteRight &writeRight)
{
    if (Store *w = lent())
        return w->clientExec(text, writeRight);
    bool oneOff = false;
    sqlite3_stmt *st = prepareTill(text, false, TillStage::SignedOn, &writeRight, &oneOff);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> owned(oneOff ? st : nullptr, sqlite3_finalize);
    // Its turn comes before its time limit starts: waiting for the others is not its time.
    WriteTurn turn;
    if (!sqlite3_stmt_readonly(st) && !inTransaction())
        turn = takeWriteTurn();
    TillRun run(*this, st);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE)
        run.failed(QStringLiteral("SQL语句执行失败"), rc);
    return sqlite3_changes(m_db);
}

QByteArray Store::query(const QString &sql, const QVariantList &args)
{
    if (Store *w = lent())
        return w->query(sql, args);
    return packetFrom(prepareOwn(sql, args), QStringLiteral("查询失败"));
}

QByteArray Store::query(const QString &sql, const QVariantList &args, QueryHead &head)
{
    if (Store *w = lent())
        return w->query(sql, args, head);
    return packetFrom(prepareOwn(sql, args), QStringLiteral("查询失败"), nullptr, &head);
}

int Store::exec(const QString &sql, const QVariantList &args)
{
    if (Store *w = lent())
        return w->exec(sql, args);
    dropWidthChecksBefore(sql);
    if (args.isEmpty() && sql.contains(QLatin1Char(';'))) {
        // schema scripts: several statements, run once
        QZ_CHECK_X(insideWriteTransaction(), sql);
        char *err = nullptr;
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            const QString why = QString::fromUtf8(err);
            sqlite3_free(err);
            throw StoreError(QStringLiteral("数据库操作失败：%1").arg(why));
        }
        return sqlite3_changes(m_db);
    }
    sqlite3_stmt *st = prepareOwn(sql, args);
    QZ_CHECK_X(sqlite3_stmt_readonly(st) || sql == BeginWrite || insideWriteTransaction(), sql);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE)
        fail(QStringLiteral("数据库操作失败"), rc);
    return sqlite3_changes(m_db);
}

bool Store::insideWriteTransaction() const
{
    return (m_writeTransactions > 0 && inTransaction()) || !g_writesOnlyInTransactions.load(std::memory_order_relaxed);
}

QList<QVariantList> Store::rows(const QString &sql, const QVariantList &args)
{
    if (Store *w = lent())
        return w->rows(sql, args);
    sqlite3_stmt *st = prepareOwn(sql, args);
    QList<QVariantList> out;
    const int n = sqlite3_column_count(st);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        QVariantList row;
        row.reserve(n);
        for (int c = 0; c < n; ++c)
            row.append(columnValue(st, c));
        out.append(row);
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE)
        fail(QStringLiteral("查询失败"), rc);
    return out;
}

QVariant Store::scalar(const QString &sql, const QVariantList &args)
{
    if (Store *w = lent())
        return w->scalar(sql, args);
    sqlite3_stmt *st = prepareOwn(sql, args);
    QVariant v;
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW)
        v = columnValue(st, 0);
    sqlite3_reset(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail(QStringLiteral("查询失败"), rc);
    return v;
}

bool Store::passwordKeptInClear(const QString &userId)
{
    const QString marks = QStringLiteral("legacy_passwords");
    if (!m_clearPasswordsMarked && !tableExists(marks)) {
        Transaction t(*this);
        if (!tableExists(marks)) {
            exec(Schema::clearPasswordTable());
            exec(QStringLiteral("INSERT OR IGNORE INTO legacy_passwords (id) SELECT id FROM Users "
                                "WHERE U_Pass IS NULL OR U_Pass NOT LIKE 'pbkdf2-sha256$%'"));
        }
        t.commit();
    }
    m_clearPasswordsMarked = true;
    return scalar(QStringLiteral("SELECT count(*) FROM legacy_passwords WHERE id = ?"), {userId}).toInt() > 0;
}

void Store::forgetPasswordKeptInClear(const QString &userId)
{
    exec(QStringLiteral("DELETE FROM legacy_passwords WHERE id = ?"), {userId});
}

qint64 Store::lastInsertId() const { return sqlite3_last_insert_rowid(m_writer ? m_writer->m_db : m_db); }

int Store::replaceRow(const QString &table, const QStringList &columns, const QVariantList &values)
{
    QZ_CHECK(columns.size() == values.size());
    const QString marks = QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", "));
    return exec(QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)").arg(table, columns.join(QStringLiteral(", ")), marks),
                values);
}

QString Store::startsWithDate(const QString &column)
{
    return QStringLiteral("%1 GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*'").arg(column);
}

bool Store::tableExists(const QString &name)
{
    return scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"), {name})
               .toInt() > 0;
}

int Store::upgradeSchema()
{
    Transaction t(*this);
    int changes = Schema::upgrade(*this);
    // A rebuilt member table takes its index's triggers along.
    changes += MemberSearch::ensure(*this) ? 1 : 0;
    m_schemaUpgraded = m_schemaUpgraded || changes > 0;
    t.commit();
    return changes;
}

void Store::resetToNewDatabase()
{
    Transaction t(*this);
    QStringList names;
    for (const Schema::TableDefinition &d : Schema::tableDefinitions()) {
        exec(QStringLiteral("DELETE FROM %1").arg(d.name));
        names << quotedText(d.name);
    }
    if (tableExists(QStringLiteral("sqlite_sequence")))
        exec(QStringLiteral("DELETE FROM sqlite_sequence WHERE name IN (%1)").arg(names.join(u',')));
    for (const QString &seed : Schema::seedStatements())
        exec(seed);
    t.commit();
}

// The server's own tables came after the first release of the schema: a file of that
// release gets them here (each one is in the schema of a new or upgraded file already).
void Store::makeServerTables()
{
    std::vector<const Schema::TableDefinition *> missing;
    for (const Schema::TableDefinition &d : Schema::tableDefinitions()) {
        if (d.serverOwn && !tableExists(d.name))
            missing.push_back(&d);
    }
    if (missing.empty())
        return;
    Transaction t(*this);
    for (const Schema::TableDefinition *d : missing) {
        exec(d->create);
        for (const QString &s : d->indexes + d->triggers)
            exec(s);
    }
    t.commit();
    reloadSchema();
}

void Store::statementStarts()
{
    if (Transaction *t = std::exchange(m_waiting, nullptr))
        t->begin();
}

namespace {
QString noTurnText(int seconds)
{
    return QStringLiteral("数据库正忙：其他写入 %1 秒内没有让出，本次操作没有执行，请稍后再试").arg(seconds);
}
} // namespace

// The turn of this connection's peer (see WriteGate): a peer kept away after its long turns
// waits here, on its own thread, and only it waits.
WriteTurn Store::takeWriteTurn()
{
    const int seconds = g_writeWaitSeconds.load();
    switch (m_writeGate->enter(m_writePeer, std::chrono::seconds(seconds), &m_interrupted)) {
    case WriteGate::Entry::Given:
        break;
    case WriteGate::Entry::Interrupted:
        throw StoreError(QStringLiteral("调用被中断，没有执行"));
    case WriteGate::Entry::TimedOut:
        throw StoreError(noTurnText(seconds));
    }
    return WriteTurn(*m_writeGate);
}

void Store::refuseAfterWriteDeadline()
{
    if (m_writeDeadline != 0 && steadyNanoseconds() > m_writeDeadline) {
        m_writeTimedOut = true;
        failWriteTimeLimit();
    }
}

void Store::failWriteTimeLimit()
{
    throw StoreError(QStringLiteral("写入超过了 %1 秒的时限（write_seconds），已全部撤销，没有做任何修改").arg(m_writeLimitSeconds));
}

bool Store::logIsWal()
{
    if (!m_wal)
        m_wal = scalar(QStringLiteral("PRAGMA journal_mode")).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    return m_wal;
}

// Syncing any descriptor of the log file makes what every connection wrote to it durable.
// The connection that made the file syncs its folder with its first sync; the others do not,
// so a new log's folder entry is synced here once as well.
void Store::syncLog()
{
    sqlite3_file *log = nullptr;
    auto findLog = [&] {
        return sqlite3_file_control(m_db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK && log && log->pMethods;
    };
    // A connection that has not read since the file went over to its log opens the log at
    // its next read.
    if (!findLog() && sqlite3_get_autocommit(m_db) != 0)
        sqlite3_exec(m_db, "PRAGMA main.schema_version", nullptr, nullptr, nullptr);
    if (!findLog())
        throw StoreError(QStringLiteral("数据库操作失败：找不到数据库的日志文件，无法确认数据已写入磁盘"));
    int rc = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
    // Looked at once for each log this connection holds open: while it is open the log stays
    // the same file (the engine deletes it only with the last connection).
    struct stat st;
    if (rc == SQLITE_OK && log != m_logFolderSynced) {
        if (::stat(QFile::encodeName(m_path + QStringLiteral("-wal")).constData(), &st) == 0
            && m_writeGate->syncedLogFile() != quint64(st.st_ino)) {
            const int dir = ::open(QFile::encodeName(QFileInfo(m_path).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
            if (dir < 0 || ::fsync(dir) != 0)
                rc = SQLITE_IOERR;
            else
                m_writeGate->syncedLogFile() = quint64(st.st_ino);
            if (dir >= 0)
                ::close(dir);
        }
        if (rc == SQLITE_OK)
            m_logFolderSynced = log;
    }
    if (rc != SQLITE_OK)
        throw StoreError(QStringLiteral("数据库操作失败：数据写入磁盘时出错（%1），请检查磁盘").arg(QString::fromUtf8(sqlite3_errstr(rc))));
}

// Inside a transaction already (a write that the server remembers by its request id), the
// method's own transaction is a savepoint of the outer one.
Store::Transaction::Transaction(Store &s, Begin when, int limitSeconds) : m_store(s), m_limitSeconds(limitSeconds)
{
    if (when == Begin::Now) {
        begin();
        return;
    }
    // One already waiting begins now: this one nests in it.
    s.statementStarts();
    s.m_waiting = this;
}

void Store::Transaction::begin()
{
    m_store.statementStarts();
    m_nested = m_store.inTransaction();
    if (m_nested) {
        Store &r = m_store.runner();
        r.exec(QStringLiteral("SAVEPOINT method"));
        m_begun = true;
        ++r.m_writeTransactions;
        return;
    }
    try {
        m_turn = m_store.takeWriteTurn();
        Store &w = m_store.lendWriter();
        if (w.logIsWal())
            w.syncCommitsItself();
        // The commit leaves the sync to the disk for after the turn (see commit()); anything
        // written outside such a transaction still syncs as it commits.
        m_deferredSync = g_groupCommit.load() && w.m_syncsCommits;
        w.exec(BeginWrite);
        // The width checks follow an upgrade done on another connection before anything is
        // written. Looked at inside the transaction, where no upgrade can come in between and
        // no read of its own begins and ends for it; a change (rare) is taken outside it.
        if (w.schemaChanged()) {
            sqlite3_exec(w.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            w.reloadSchema();
            w.exec(BeginWrite);
        }
    } catch (...) {
        Store &r = m_store.runner();
        if (r.inTransaction())
            sqlite3_exec(r.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        ended();
        throw;
    }
    m_begun = true;
    Store &r = m_store.runner();
    ++r.m_writeTransactions;
    r.m_writeTimedOut = false;
    if (m_limitSeconds > 0) {
        r.m_writeLimitSeconds = m_limitSeconds;
        r.m_writeDeadline = steadyNanoseconds() + qint64(m_limitSeconds) * 1000000000LL;
    }
}

void Store::Transaction::ended()
{
    m_store.runner().m_writeDeadline = 0;
    m_store.returnWriter();
    m_turn.release();
}

namespace {
// The write connection of each file, while a store of the file holds it.
std::shared_ptr<Store> writerOf(const QString &path)
{
    // The file exists (a store of it is open); it may not hold the schema yet.
    return onePerFile<Store>(path, [&path] { return std::make_shared<Store>(path, Store::NewDatabase::Allowed); });
}
} // namespace

// Every connection has its own page cache, and the engine empties it whenever another
// connection has committed since its last transaction: with the tills' bills each on the
// connection of its own till, every bill would read all of its pages again. The turns run on
// one connection instead, whose cache stays warm from bill to bill. It reads without the map:
// the engine drops a map at a transaction after another connection's commit, and faulting
// its pages in again costs a bill more than reading the few pages it needs; the stores' own
// connections, which only read (and the till's rare writes outside a transaction), keep theirs.
Store &Store::lendWriter()
{
    if (!m_writerHeld) {
        std::shared_ptr<Store> w = writerOf(m_path);
        w->m_mapBytes = 0;
        w->readWithoutMap();
        m_writerHeld = std::move(w);
    }
    Store &w = *m_writerHeld;
    w.m_timedOut = m_timedOut;
    std::lock_guard lock(m_lendMutex);
    m_writer = &w;
    return w;
}

void Store::returnWriter()
{
    if (!m_writer)
        return;
    m_timedOut = m_writer->m_timedOut;   // of the till's statement that ran on it
    std::lock_guard lock(m_lendMutex);
    m_writer = nullptr;
}

Store *Store::lent()
{
    statementStarts();
    return m_writer;
}

void Store::readWithoutMap()
{
    if (std::exchange(m_mapped, false))
        sqlite3_exec(m_db, "PRAGMA mmap_size=0", nullptr, nullptr, nullptr);
}

void Store::readWithMap()
{
    if (!m_mapped && m_mapBytes > 0 && !inTransaction()) {
        sqlite3_exec(m_db, QByteArray("PRAGMA mmap_size=" + QByteArray::number(m_mapBytes)).constData(), nullptr, nullptr, nullptr);
        m_mapped = true;
    }
}

Store::Transaction::~Transaction()
{
    if (m_store.m_waiting == this)
        m_store.m_waiting = nullptr;
    if (!m_begun || m_done)
        return;
    Store &r = m_store.runner();
    --r.m_writeTransactions;
    sqlite3_exec(r.m_db, m_nested ? "ROLLBACK TO method; RELEASE method" : "ROLLBACK", nullptr, nullptr, nullptr);
    if (!m_nested) {
        m_store.m_schemaUpgraded = false;
        ended();
    }
}

// The commit is written in the turn; with a deferred sync the turn passes on before the disk
// is waited for, and the writers that commit meanwhile share the next sync. Either way the
// caller hears of the commit only once it is durable.
void Store::Transaction::commit()
{
    if (m_store.m_waiting == this)
        m_store.m_waiting = nullptr;
    Store &r = m_store.runner();
    if (!m_begun || m_nested) {
        if (m_begun) {
            r.exec(QStringLiteral("RELEASE method"));
            --r.m_writeTransactions;
        }
        m_done = true;
        return;
    }
    // Past its time, rolled back whole (by the destructor) rather than committed late.
    r.refuseAfterWriteDeadline();
    r.m_writeDeadline = 0;   // the commit itself is never cut short
    const bool deferred = m_deferredSync;
    r.m_commitSyncShared = deferred;
    try {
        r.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        r.m_commitSyncShared = false;
        throw;
    }
    r.m_commitSyncShared = false;
    m_done = true;
    --r.m_writeTransactions;
    const uint64_t commitNumber = deferred ? m_store.m_writeGate->committed() : 0;
    ended();
    // An upgrade is taken by every store once it is on the file.
    if (std::exchange(m_store.m_schemaUpgraded, false)) {
        announceSchemaChange();
        m_store.reloadSchema();
    }
    // Synced through this store's own connection: the write connection is the next turn's.
    if (deferred)
        m_store.m_writeGate->waitDurable(commitNumber, [this] { m_store.syncLog(); });
}

bool Store::inTransaction() const
{
    return sqlite3_get_autocommit(m_writer ? m_writer->m_db : m_db) == 0;
}

Store::ReadSnapshot::ReadSnapshot(Store &s) : m_store(s)
{
    // A write waiting for its first statement begins first: the reads are then inside it.
    s.statementStarts();
    // Should BEGIN fail, each read still runs on its own, as it would without the guard.
    m_own = !s.inTransaction() && sqlite3_exec(s.m_db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
}

Store::ReadSnapshot::~ReadSnapshot()
{
    // Nothing was written in it: ending it only lets the read lock go.
    if (m_own && sqlite3_get_autocommit(m_store.m_db) == 0)
        sqlite3_exec(m_store.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}
