#pragma once

#include "model/ModelContainer.h"
#include "model/ModelContext.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>

namespace zenspan::testing {

// The number `sql` answers, read from the store file at `path` through a connection of its own
// (-1 when it cannot be read).
inline qint64 queryInt(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    qint64 out = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// A store in a fresh temporary folder, opened at the start; reopen() closes it and opens the
// same file again, so what follows reads only what reached the disk.
class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath("store/default.store");
        open();
    }

    void open() {
        auto result = ModelContainer::open(m_path);
        ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
        m_container = std::move(result.value());
    }

    void reopen() {
        m_container.reset();
        flushDeletes();
        open();
    }

    ModelContext& context() { return *m_container->mainContext(); }

    void save() {
        auto result = context().save();
        ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    }

    // Runs the deferred deletions that save() scheduled.
    static void flushDeletes() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    template <typename T>
    QList<T*> all() {
        auto result = context().fetch<T>();
        EXPECT_TRUE(result.ok());
        return result.ok() ? result.value() : QList<T*>();
    }

    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<ModelContainer> m_container;
};

} // namespace zenspan::testing
