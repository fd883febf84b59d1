#include "server/Store.h"

#include "platform/dataset/Packet.h"
#include "platform/text/Currency.h"
#include "server/Schema.h"
#include "server/SchemaUpgrade.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

constexpr int CacheLimit = 256;

QString sqliteText(sqlite3 *db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

// The till's text may read and write the tables; it may not reach files or settings of
// the database engine itself, and password hashes stay on the server (read as NULL, never
// written by text: the sign-on, the operator methods and the member password check keep
// them). The member password's marker M_Pass is read but not written by text either.
int clientAuthorizer(void *userData, int action, const char *a1, const char *a2, const char *, const char *)
{
    const bool limited = *static_cast<bool *>(userData);
    if (!limited)
        return SQLITE_OK;
    auto is = [&](const char *table, const char *column) {
        return a1 && a2 && sqlite3_stricmp(a1, table) == 0 && sqlite3_stricmp(a2, column) == 0;
    };
    auto isPasswordColumn = [&] { return is("Users", "U_Pass") || is("Member", "M_PassHash"); };
    switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
    case SQLITE_PRAGMA:
        return SQLITE_DENY;
    case SQLITE_READ:
        return isPasswordColumn() ? SQLITE_IGNORE : SQLITE_OK;
    case SQLITE_UPDATE:
        return isPasswordColumn() || is("Member", "M_Pass") ? SQLITE_DENY : SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

// Field type of a result column from the declared column type (see Schema.h).
bool fieldFromDecl(const char *decl, FieldDef *def)
{
    if (!decl)
        return false;
    const QByteArray d = QByteArray(decl).toUpper();
    if (d.startsWith("VARCHAR") || d.startsWith("NVARCHAR") || d.startsWith("CHAR")) {
        def->type = FieldType::String;
        const int open = d.indexOf('('), close = d.indexOf(')');
        def->size = (open > 0 && close > open) ? d.mid(open + 1, close - open - 1).trimmed().toInt() : 255;
        if (def->size <= 0)
            def->size = 255;
    } else if (d == "TEXT" || d.contains("CLOB") || d == "MEMO") {
        def->type = FieldType::Memo;
    } else if (d == "SMALLINT") {
        def->type = FieldType::SmallInt;
    } else if (d.contains("INT")) {
        def->type = FieldType::Integer;
    } else if (d == "BIT" || d == "BOOLEAN") {
        def->type = FieldType::Boolean;
    } else if (d == "MONEY" || d.startsWith("DECIMAL") || d.startsWith("NUMERIC")) {
        def->type = FieldType::Currency;
    } else if (d.contains("FLOA") || d.contains("REAL") || d.contains("DOUB")) {
        def->type = FieldType::Float;
    } else if (d.contains("BLOB") || d == "IMAGE") {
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
        sqlite3_busy_timeout(m_db, 10000);
        // Reading the catalogue tells a database from any other file before anything is
        // written. A commit acknowledged to a till must survive a power cut: with WAL that
        // takes FULL (NORMAL may lose the last commits).
        rc = sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master; PRAGMA synchronous=FULL; PRAGMA foreign_keys=OFF;",
                          nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        const QString why = fileProblem(rc);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw StoreError(why);
    }
    Dialect::registerFunctions(m_db);
    sqlite3_set_authorizer(m_db, clientAuthorizer, &m_clientSql);
    m_schema.load(m_db);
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
    for (auto *st : std::as_const(m_cache))
        sqlite3_finalize(st);
    for (auto *st : std::as_const(m_own))
        sqlite3_finalize(st);
    sqlite3_close(m_db);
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
    if (m_schemaGeneration != g_schemaGeneration.load(std::memory_order_relaxed))
        reloadSchema();
}

void Store::interrupt()
{
    sqlite3_interrupt(m_db);
}

void Store::reloadSchema()
{
    m_schemaGeneration = g_schemaGeneration.load();
    for (auto *st : std::as_const(m_cache))
        sqlite3_finalize(st);
    m_cache.clear();
    m_schema.load(m_db);
}

void Store::fail(const QString &what, int rc)
{
    throw StoreError(QStringLiteral("%1：%2").arg(what, rc == SQLITE_AUTH ? QStringLiteral("不允许执行该语句")
                                                                          : sqliteText(m_db)));
}

int Store::schemaVersion()
{
    const QVariant has = scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name='schema_version'"));
    if (has.toInt() == 0)
        return 0;
    return scalar(QStringLiteral("SELECT version FROM schema_version")).toInt();
}

Store::SchemaState Store::ensureSchema(const QString &adminPasswordHash)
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
    const int rc = sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw StoreError(fileProblem(rc));
    restrictToOwner();
    return state;
}

void Store::makeCurrent(bool upgrade, const QString &adminPasswordHash, SchemaState *state)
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
            exec(QStringLiteral("UPDATE Users SET U_Pass=? WHERE U_Name='admin'"), {adminPasswordHash});
        }
        t.commit();
    } catch (const StoreError &e) {
        throw StoreError(QStringLiteral("数据库文件 %1 %2失败，文件没有任何改动：%3。请修正该文件中的数据或从备份恢复后再启动服务器。")
                             .arg(m_path, upgrade ? QStringLiteral("升级到当前版本") : QStringLiteral("建立新数据库"), e.message()));
    }
}

sqlite3_stmt *Store::prepareCached(const QString &key, const QString &sql)
{
    auto it = m_cache.find(key);
    if (it != m_cache.end()) {
        sqlite3_reset(*it);
        return *it;
    }
    if (m_cache.size() >= CacheLimit) {
        for (auto *st : std::as_const(m_cache))
            sqlite3_finalize(st);
        m_cache.clear();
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
    m_cache.insert(key, st);
    return st;
}

sqlite3_stmt *Store::prepareOwn(const QString &sql, const QVariantList &args)
{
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
    }
    bindArgs(st, args);
    return st;
}

// Encodes every row of a stepped statement. Column types follow the declared types;
// an expression column takes the kind of its values, and one that mixes text with
// numbers (a UNION of both) is sent as text throughout.
QByteArray Store::packetFrom(sqlite3_stmt *st, const QString &what)
{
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
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            b.beginRow();
            for (int c = 0; c < n; ++c) {
                const int t = sqlite3_column_type(st, c);
                if (t == SQLITE_NULL) {
                    b.addNull();
                    continue;
                }
                const FieldType ft = declared[c] ? fields[c].type : FieldType::Memo;
                const bool asText = forceText[c] || (declared[c] && (ft == FieldType::String || ft == FieldType::Memo));
                if (asText || t == SQLITE_TEXT) {
                    if (declared[c] && !asText) {
                        // a text in a numeric column: send what it reads as
                        const char *txt = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                        bool ok = false;
                        const double v = QByteArray(txt).trimmed().toDouble(&ok);
                        if (!ok) { b.addNull(); continue; }
                        if (ft == FieldType::Currency) b.addCurrencyRaw(Currency::fromDouble(v).raw());
                        else if (ft == FieldType::Boolean) b.addBool(v != 0);
                        else if (ft == FieldType::Float || v != std::floor(v)) { b.addDouble(v); fraction[c] = true; }
                        else b.addInt(qint64(v));
                        continue;
                    }
                    const char *txt = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                    const int len = sqlite3_column_bytes(st, c);
                    b.addText(txt, len);
                    if (!declared[c]) {
                        seen[c] |= 4;
                        widest[c] = std::max(widest[c], len);
                    }
                    continue;
                }
                if (t == SQLITE_BLOB) {
                    b.addBytes(static_cast<const char *>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
                    seen[c] |= 8;
                    continue;
                }
                if (declared[c]) {
                    switch (ft) {
                    case FieldType::Currency:
                        if (t == SQLITE_INTEGER) b.addCurrencyRaw(sqlite3_column_int64(st, c) * Currency::Scale);
                        else b.addCurrencyRaw(Currency::fromDouble(sqlite3_column_double(st, c)).raw());
                        break;
                    case FieldType::Boolean:
                        b.addBool(sqlite3_column_int64(st, c) != 0);
                        break;
                    case FieldType::Float:
                        b.addDouble(sqlite3_column_double(st, c));
                        break;
                    default:
                        if (t == SQLITE_FLOAT) {
                            const double v = sqlite3_column_double(st, c);
                            if (v != std::floor(v)) fraction[c] = true;
                            b.addDouble(v);
                        } else {
                            b.addInt(sqlite3_column_int64(st, c));
                        }
                    }
                    continue;
                }
                if (t == SQLITE_INTEGER) {
                    b.addInt(sqlite3_column_int64(st, c));
                    seen[c] |= 1;
                } else {
                    b.addDouble(sqlite3_column_double(st, c));
                    seen[c] |= 2;
                }
            }
            b.endRow();
        }
        if (rc != SQLITE_DONE) {
            sqlite3_reset(st);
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
        sqlite3_reset(st);
        return b.finish(out);
    }
    return {};
}

QByteArray Store::clientQuery(const QString &text)
{
    followSchemaChanges();
    sqlite3_stmt *st = m_cache.value(text);
    if (st) {
        sqlite3_reset(st);
    } else {
        const Dialect::Result r = Dialect::rewrite(text, m_schema);
        if (!r.ok())
            throw StoreError(r.error);
        if (r.kind != Dialect::Kind::Query)
            throw StoreError(QStringLiteral("查询只能执行SELECT语句"));
        m_clientSql = true;
        try {
            st = prepareCached(text, r.sql);
        } catch (...) {
            m_clientSql = false;
            throw;
        }
        m_clientSql = false;
        if (!sqlite3_stmt_readonly(st)) {
            m_cache.remove(text);
            sqlite3_finalize(st);
            throw StoreError(QStringLiteral("查询只能执行SELECT语句"));
        }
    }
    return packetFrom(st, QStringLiteral("查询失败"));
}

int Store::clientExec(const QString &text)
{
    followSchemaChanges();
    const Dialect::Result r = Dialect::rewrite(text, m_schema);
    if (!r.ok())
        throw StoreError(r.error);
    m_clientSql = true;
    sqlite3_stmt *st = nullptr;
    try {
        st = prepareCached(text, r.sql);
    } catch (...) {
        m_clientSql = false;
        throw;
    }
    m_clientSql = false;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE)
        fail(QStringLiteral("SQL语句执行失败"), rc);
    return sqlite3_changes(m_db);
}

QByteArray Store::query(const QString &sql, const QVariantList &args)
{
    return packetFrom(prepareOwn(sql, args), QStringLiteral("查询失败"));
}

int Store::exec(const QString &sql, const QVariantList &args)
{
    if (args.isEmpty() && sql.contains(QLatin1Char(';'))) {
        // schema scripts: several statements, run once
        char *err = nullptr;
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            const QString why = QString::fromUtf8(err);
            sqlite3_free(err);
            throw StoreError(QStringLiteral("数据库操作失败：%1").arg(why));
        }
        return sqlite3_changes(m_db);
    }
    sqlite3_stmt *st = prepareOwn(sql, args);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE)
        fail(QStringLiteral("数据库操作失败"), rc);
    return sqlite3_changes(m_db);
}

QList<QVariantList> Store::rows(const QString &sql, const QVariantList &args)
{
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

qint64 Store::lastInsertId() const { return sqlite3_last_insert_rowid(m_db); }

Store::Transaction::Transaction(Store &s) : m_store(s)
{
    m_store.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

Store::Transaction::~Transaction()
{
    if (!m_done)
        sqlite3_exec(m_store.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Store::Transaction::commit()
{
    m_store.exec(QStringLiteral("COMMIT"));
    m_done = true;
}
