#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/model/scan_snapshot.h"

namespace quorvane::test {

// A direct connection to a database file, for setting up and inspecting what the store wrote.
class RawDatabase {
public:
    explicit RawDatabase(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            throw std::runtime_error("cannot open " + path);
        }
    }
    ~RawDatabase() { sqlite3_close(m_db); }
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    void exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(message + " in " + sql);
        }
    }

    // The first column of every row as text ("NULL" for a NULL).
    std::vector<std::string> column(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(m_db));
        }
        std::vector<std::string> out;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(stmt, 0);
            out.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
        sqlite3_finalize(stmt);
        return out;
    }

    double real(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr);
        double value = -1;
        if (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
            value = sqlite3_column_double(stmt, 0);
        }
        sqlite3_finalize(stmt);
        return value;
    }

private:
    sqlite3* m_db = nullptr;
};

// A small valid snapshot of one root at one time.
inline ScanSnapshot snapshotOf(std::string scanID, std::string rootPath, double scannedAt) {
    ScanSnapshot s = ScanSnapshot::empty(Timestamp{scannedAt});
    s.scanID = std::move(scanID);
    s.rootName = "Name of " + rootPath;
    s.rootPath = std::move(rootPath);
    s.volumeName = "Data";
    s.totalCapacityBytes = 1000;
    s.scannedAllocatedBytes = 600;
    s.freeImmediateBytes = 400;
    s.totalFileCount = 12;
    s.totalFolderCount = 3;
    return s;
}

inline std::string sqlQuoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out += c;
        if (c == '\'') {
            out += '\'';
        }
    }
    return out + "'";
}

// Keeps every processor busy while it lives, so that writers meet a loaded machine: their locks are
// held longer and SQLite's waits run out.
class BusyProcessors {
public:
    // One spinning thread per processor, and at least `atLeast`.
    explicit BusyProcessors(unsigned atLeast = 1) {
        for (unsigned i = 0; i < std::max(atLeast, std::thread::hardware_concurrency()); ++i) {
            m_threads.emplace_back([this] {
                std::uint64_t spin = 0;
                while (!m_stop.load(std::memory_order_relaxed)) {
                    m_sink.fetch_add(++spin, std::memory_order_relaxed);
                }
            });
        }
    }
    ~BusyProcessors() {
        m_stop = true;
        for (auto& thread : m_threads) {
            thread.join();
        }
    }
    BusyProcessors(const BusyProcessors&) = delete;
    BusyProcessors& operator=(const BusyProcessors&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_sink{0};
    std::vector<std::thread> m_threads;
};

// Holds an exclusive lock on the file until released or destroyed, one that keeps readers out as
// much as writers: in write-ahead-log mode a writer's lock leaves readers reading, so the connection
// takes the file for itself (exclusive locking mode, without the shared log index), which it gives
// back only when it closes. No other connection may have the file open when it is made.
class LockHolder {
public:
    explicit LockHolder(const std::string& path) : m_database(std::in_place, path) {
        m_database->exec("PRAGMA locking_mode=EXCLUSIVE");
        m_database->exec("BEGIN EXCLUSIVE");
    }
    ~LockHolder() { release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    void release() {
        if (!m_released.exchange(true)) {
            m_database->exec("ROLLBACK");
            m_database.reset();
        }
    }

private:
    std::optional<RawDatabase> m_database;
    std::atomic<bool> m_released{false};
};

} // namespace quorvane::test
