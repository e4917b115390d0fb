#pragma once

#include "model/StoreResult.h"

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <QDateTime>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace zenspan {

// Thrown inside the persistence layer only; ModelContainer and ModelContext turn it into a
// StoreError at their public surface.
class SqliteError : public std::runtime_error {
public:
    explicit SqliteError(const QString& description, int code = 0)
        : std::runtime_error(description.toStdString()), m_description(description), m_code(code) {}
    const QString& description() const { return m_description; }
    // The library's primary result code (SQLITE_CORRUPT, SQLITE_FULL, ...); 0 when the failure
    // is one of our own checks.
    int code() const { return m_code; }

private:
    QString m_description;
    int m_code = 0;
};

// One prepared statement, reused: every value reaches SQL through a bound parameter. Binding
// starts at index 1. A statement is reset by the next bind after it ran, so callers bind, step,
// read, and bind again.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& bindNull(int i);
    SqliteStatement& bind(int i, qint64 v);
    SqliteStatement& bind(int i, bool v) { return bind(i, qint64(v)); }
    // NaN is kept as NULL (SQLite's own rule); columnDouble reads NULL back as NaN.
    SqliteStatement& bind(int i, double v);
    SqliteStatement& bind(int i, const QString& v);
    SqliteStatement& bind(int i, const QByteArray& v);
    SqliteStatement& bind(int i, const QUuid& v);      // text; a null UUID as NULL
    SqliteStatement& bind(int i, const QDateTime& v);  // UTC milliseconds; invalid as NULL
    template <typename T>
    SqliteStatement& bind(int i, const std::optional<T>& v) {
        return v ? bind(i, *v) : bindNull(i);
    }

    // Runs one step: true while a row is ready, false when done. Throws on failure.
    bool step();
    // Runs to completion (for writes).
    void run();

    bool isNull(int col) const;
    qint64 columnInt(int col) const;
    double columnDouble(int col) const;            // NULL -> NaN
    QString columnText(int col) const;
    QByteArray columnBlob(int col) const;
    QUuid columnUuid(int col) const;
    QDateTime columnDate(int col) const;           // NULL -> invalid
    std::optional<qint64> optionalInt(int col) const;
    std::optional<QString> optionalText(int col) const;
    std::optional<QByteArray> optionalBlob(int col) const;
    std::optional<QUuid> optionalUuid(int col) const;

    void reset();

private:
    void prepareForBinding();

    sqlite3* m_db;
    sqlite3_stmt* m_stmt;
    bool m_ran = false;
};

// One connection to one SQLite file, with a cache of prepared statements.
class SqliteDatabase {
public:
    enum class Mode { readWrite, readOnly };
    // Opens the file at `path`: read-write, creating it when missing; or read-only, which
    // never creates or changes the file. Throws SqliteError.
    explicit SqliteDatabase(const QString& path, Mode mode = Mode::readWrite);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    const QString& path() const { return m_path; }

    // Runs statements without parameters (schema, pragmas, transactions). Throws.
    void exec(const char* sql);
    // The cached statement for `sql`, a string literal (cached by its address). Throws.
    SqliteStatement& prepare(const char* sql);
    qint64 lastInsertRowId() const;
    // The file could only be opened for reading (its permissions forbid writing).
    bool isReadOnly() const;

    // The library's message for the last failure, with the file it concerns.
    QString errorText(int code) const;

    // Calls `committed` on this connection's thread after each of its commits, with the
    // number of pages the write-ahead log holds; the library then copies nothing back into
    // the file by itself (see checkpoint()). An empty function removes it.
    void onCommit(std::function<void(int logPages)> committed);
    struct Checkpointed {
        int logPages = 0;     // pages in the write-ahead log
        int copiedPages = 0;  // of those, pages now in the file itself
    };
    // Copies what the write-ahead log holds back into the file, as far as readers allow,
    // without waiting for (or holding up) writers. Throws.
    Checkpointed checkpoint();
    // Waits until the write-ahead log is on the disk. Throws.
    void syncLog();

private:
    static int committedHook(void* self, sqlite3*, const char*, int pages);

    QString m_path;
    sqlite3* m_db = nullptr;
    std::function<void(int)> m_committed;
    std::unordered_map<const char*, std::unique_ptr<SqliteStatement>> m_statements;
};

} // namespace zenspan
