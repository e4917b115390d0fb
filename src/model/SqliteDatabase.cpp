/*
 * Wraps one SQLite connection and its prepared statements, and turns failing result codes into
 * SqliteError with the file's path in the text. A caller takes a statement from prepare(), binds
 * from index 1, steps, and reads columns from index 0 while step() returns true. Statements belong
 * to the connection's cache and are handed out again for the same literal, so users of one literal
 * share its bindings and its position in the rows. The connection also reports commits, copies the
 * write-ahead log into the file and syncs the log.
 */
#include "model/SqliteDatabase.h"

#include <sqlite3.h>

#include <cmath>
#include <limits>

namespace zenspan {

namespace {

// The library's message for a failure with `code`, and the file it concerns.
QString describe(sqlite3* db, int code, const QString& path)
{
    // errmsg() belongs to the connection's latest failure; fall back to the code's own text
    // when there is no connection or the latest failure was another one.
    const bool current = db && (sqlite3_errcode(db) & 0xff) == (code & 0xff);
    const QString message = QString::fromUtf8(current ? sqlite3_errmsg(db) : sqlite3_errstr(code));
    return QStringLiteral("%1 (%2)").arg(message, path);
}

QString pathOf(sqlite3* db)
{
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    return file ? QString::fromUtf8(file) : QString();
}

} // namespace

// --- SqliteStatement ---------------------------------------------------------------------

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

void SqliteStatement::prepareForBinding()
{
    // SQLite refuses to bind to a statement that has been stepped and not reset, so the first bind
    // after a row was read resets it. A reset keeps the old bindings: a parameter that is not
    // bound again keeps its last value.
    if (m_ran) {
        sqlite3_reset(m_stmt);
        m_ran = false;
    }
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_stmt);
    m_ran = false;
}

SqliteStatement& SqliteStatement::bindNull(int i)
{
    prepareForBinding();
    sqlite3_bind_null(m_stmt, i);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int i, qint64 v)
{
    prepareForBinding();
    sqlite3_bind_int64(m_stmt, i, v);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int i, double v)
{
    prepareForBinding();
    if (std::isnan(v))
        sqlite3_bind_null(m_stmt, i);
    else
        sqlite3_bind_double(m_stmt, i, v);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int i, const QString& v)
{
    prepareForBinding();
    const QByteArray utf8 = v.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, as utf8 is gone when this returns. A
    // null QString is stored as empty text, not as NULL.
    sqlite3_bind_text(m_stmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int i, const QByteArray& v)
{
    prepareForBinding();
    // A zero-length blob stays a blob (not NULL): empty data and no data differ in the models.
    sqlite3_bind_blob(m_stmt, i, v.isEmpty() ? "" : v.constData(), int(v.size()), SQLITE_TRANSIENT);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int i, const QUuid& v)
{
    if (v.isNull())
        return bindNull(i);
    return bind(i, v.toString(QUuid::WithoutBraces));
}

SqliteStatement& SqliteStatement::bind(int i, const QDateTime& v)
{
    if (!v.isValid())
        return bindNull(i);
    return bind(i, qint64(v.toMSecsSinceEpoch()));
}

bool SqliteStatement::step()
{
    // Stays true while a row is ready, so that a bind made before the last row still resets the
    // statement.
    m_ran = true;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE) {
        // Release the statement's read snapshot at once.
        sqlite3_reset(m_stmt);
        m_ran = false;
        return false;
    }
    const QString text = describe(m_db, rc, pathOf(m_db));
    sqlite3_reset(m_stmt);
    m_ran = false;
    throw SqliteError(text, rc & 0xff);
}

void SqliteStatement::run()
{
    // Rows are passed over; the last step resets the statement, ready for the next use.
    while (step()) {
    }
}

bool SqliteStatement::isNull(int col) const
{
    return sqlite3_column_type(m_stmt, col) == SQLITE_NULL;
}

qint64 SqliteStatement::columnInt(int col) const
{
    // NULL reads as 0 here; optionalInt() tells the two apart.
    return sqlite3_column_int64(m_stmt, col);
}

double SqliteStatement::columnDouble(int col) const
{
    if (isNull(col))
        return std::numeric_limits<double>::quiet_NaN();
    return sqlite3_column_double(m_stmt, col);
}

QString SqliteStatement::columnText(int col) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
    // The size is asked for after the text, since fetching the text may convert the value to UTF-8
    // and change its length. NULL gives a null QString.
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, col)) : QString();
}

QByteArray SqliteStatement::columnBlob(int col) const
{
    const void* data = sqlite3_column_blob(m_stmt, col);
    const int size = sqlite3_column_bytes(m_stmt, col);
    // SQLite returns a null pointer for a zero-length blob as well as for NULL, so the column type
    // decides between empty and null data.
    if (!data || size <= 0)
        return isNull(col) ? QByteArray() : QByteArray("", 0);
    return QByteArray(static_cast<const char*>(data), size);
}

QUuid SqliteStatement::columnUuid(int col) const
{
    if (isNull(col))
        return QUuid();
    return QUuid::fromString(columnText(col));
}

QDateTime SqliteStatement::columnDate(int col) const
{
    if (isNull(col))
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(columnInt(col), Qt::UTC);
}

std::optional<qint64> SqliteStatement::optionalInt(int col) const
{
    if (isNull(col))
        return std::nullopt;
    return columnInt(col);
}

std::optional<QString> SqliteStatement::optionalText(int col) const
{
    if (isNull(col))
        return std::nullopt;
    return columnText(col);
}

std::optional<QByteArray> SqliteStatement::optionalBlob(int col) const
{
    if (isNull(col))
        return std::nullopt;
    return columnBlob(col);
}

std::optional<QUuid> SqliteStatement::optionalUuid(int col) const
{
    // Only NULL gives nullopt. Text that is no UUID gives an optional that holds a null QUuid.
    if (isNull(col))
        return std::nullopt;
    return columnUuid(col);
}

// --- SqliteDatabase ----------------------------------------------------------------------

SqliteDatabase::SqliteDatabase(const QString& path, Mode mode) : m_path(path)
{
    // NOMUTEX leaves out SQLite's lock on the connection, so it and its statements may be used by
    // only one thread at a time.
    const int flags = (mode == Mode::readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
                      | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still leave a handle, which holds the message, so the text is taken
        // before the close. The close has to happen here because the destructor does not run when
        // the constructor throws.
        const QString text = describe(m_db, rc, path);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw SqliteError(text, rc & 0xff);
    }
    sqlite3_extended_result_codes(m_db, 0);
}

SqliteDatabase::~SqliteDatabase()
{
    // The statements are finalized first: sqlite3_close() refuses to close a connection that still
    // has any.
    m_statements.clear();
    sqlite3_close(m_db);
}

void SqliteDatabase::exec(const char* sql)
{
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // Copied before the free, because SQLite owns the message buffer.
        QString text = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(message);
        throw SqliteError(QStringLiteral("%1 (%2)").arg(text, m_path), rc & 0xff);
    }
}

SqliteStatement& SqliteDatabase::prepare(const char* sql)
{
    // The key is the pointer, not the text. The same text at another address gets a statement of
    // its own, and a buffer refilled with other SQL would find the old statement.
    auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return *it->second;
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK)
        throw SqliteError(errorText(rc), rc & 0xff);
    auto owned = std::make_unique<SqliteStatement>(m_db, stmt);
    // The reference outlives a rehash of the map, which moves the owning pointers but not the
    // statements.
    SqliteStatement& ref = *owned;
    m_statements.emplace(sql, std::move(owned));
    return ref;
}

qint64 SqliteDatabase::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

bool SqliteDatabase::isReadOnly() const
{
    return sqlite3_db_readonly(m_db, "main") == 1;
}

QString SqliteDatabase::errorText(int code) const
{
    return describe(m_db, code, m_path);
}

void SqliteDatabase::onCommit(std::function<void(int logPages)> committed)
{
    m_committed = std::move(committed);
    // SQLite has one hook slot, and its automatic checkpoint uses it too. Setting our hook
    // therefore turns the automatic copy off, and setting the automatic copy again replaces our
    // hook.
    if (m_committed)
        sqlite3_wal_hook(m_db, &SqliteDatabase::committedHook, this);
    else
        sqlite3_wal_autocheckpoint(m_db, 1000); // the library's own default
}

int SqliteDatabase::committedHook(void* self, sqlite3*, const char*, int pages)
{
    // Any result but SQLITE_OK would make the committing statement report an error although its
    // commit stands.
    static_cast<SqliteDatabase*>(self)->m_committed(pages);
    return SQLITE_OK;
}

SqliteDatabase::Checkpointed SqliteDatabase::checkpoint()
{
    Checkpointed out;
    // PASSIVE copies what it can without waiting for readers or writers, so copiedPages may stay
    // below logPages. Outside WAL mode both come back as -1.
    const int rc = sqlite3_wal_checkpoint_v2(m_db, "main", SQLITE_CHECKPOINT_PASSIVE, &out.logPages, &out.copiedPages);
    if (rc != SQLITE_OK)
        throw SqliteError(errorText(rc), rc & 0xff);
    return out;
}

void SqliteDatabase::syncLog()
{
    sqlite3_file* log = nullptr;
    // In WAL mode this gives the file object of the write-ahead log. Without pMethods the file is
    // not open, and there is nothing to sync.
    int rc = sqlite3_file_control(m_db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log);
    if (rc == SQLITE_OK && log && log->pMethods)
        rc = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
    // xSync() bypasses the connection and may return an extended code: SQLITE_IOERR_FSYNC, 1034,
    // is cut to its low byte, 10, which is SQLITE_IOERR.
    if (rc != SQLITE_OK)
        throw SqliteError(errorText(rc), rc & 0xff);
}

} // namespace zenspan
