// Test helpers of the data-access objects: temporary copies of the fixtures, a dispatcher
// that queues events until the test runs them, mdb-export as an independent reader, and
// failure numbers of a call.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ado/connection.h"
#include "ado/recordset.h"
#include "jet/error.h"
#include "jet/valuetext.h"
#include "support/failure.h"

namespace adotest {

inline std::string fixture(const std::string& name) {
    return std::string(VDV_FIXTURES_DIR) + "/traces/" + name;
}

// A writable copy of a fixture in a folder of its own, removed at the end. A name with a
// folder ("access/x.mdb") is taken from there, else from the trace fixtures.
class TempCopy {
  public:
    explicit TempCopy(const std::string& fixtureName) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "adotest-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        dir_ = tmpl;
        const bool inFolder = fixtureName.find('/') != std::string::npos;
        path_ = (dir_ / std::filesystem::path(fixtureName).filename()).string();
        std::filesystem::copy_file(
            inFolder ? std::string(VDV_FIXTURES_DIR) + "/" + fixtureName : fixture(fixtureName),
            path_);
        std::filesystem::permissions(
            path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    ~TempCopy() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& path() const { return path_; }
    std::filesystem::path dir() const { return dir_; }

  private:
    std::filesystem::path dir_;
    std::string path_;
};

inline std::string connectionString(const std::string& path) {
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";Persist Security Info=False";
}

inline void connect(ado::Connection& c, const std::string& path) {
    c.setConnectionString(connectionString(path));
    c.open();
}

using testsupport::failureOf;

// Events wait here until the test runs them, as on a user-interface thread's queue.
class EventQueue {
  public:
    ado::Dispatcher dispatcher() {
        return [this](std::function<void()> task) {
            std::lock_guard<std::mutex> lock(mutex_);
            tasks_.push_back(std::move(task));
            ready_.notify_all();
        };
    }
    // Runs queued events, waiting for more, until DONE() holds (or a minute passes: a
    // safety net against a hang, not a measure of speed).
    void runUntil(const std::function<bool()>& done) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!done()) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (!ready_.wait_until(lock, giveUp, [&] { return !tasks_.empty(); })) {
                    ADD_FAILURE() << "no event arrived";
                    return;
                }
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }
    // Runs whatever is queued now and what arrives within a short while.
    void drain() {
        for (int quiet = 0; quiet < 20;) {
            std::function<void()> task;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!tasks_.empty()) {
                    task = std::move(tasks_.front());
                    tasks_.pop_front();
                }
            }
            if (task) {
                task();
                quiet = 0;
            } else {
                ++quiet;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
};

// A table as mdb-export (an independent reader) sees it: one map per row, column name ->
// text, null as "<null>"; dates as YYYY-MM-DDTHH:MM:SS.
using ExportRow = std::map<std::string, std::string>;
inline std::vector<ExportRow> mdbExport(const std::string& path, const std::string& table) {
    const std::string cmd =
        "mdb-export -Q -d $'\\x1f' -R $'\\x1e' -0 '<null>' -T '%Y-%m-%dT%H:%M:%S' '" + path +
        "' '" + table + "'";
    FILE* p = popen(("bash -c \"" + cmd + "\"").c_str(), "r");
    if (p == nullptr) {
        throw std::runtime_error("mdb-export did not start");
    }
    std::string out;
    char buf[65536];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        out.append(buf, n);
    }
    pclose(p);
    auto split = [](const std::string& s, char sep) {
        std::vector<std::string> parts;
        size_t start = 0;
        for (size_t i = 0; i <= s.size(); ++i) {
            if (i == s.size() || s[i] == sep) {
                parts.push_back(s.substr(start, i - start));
                start = i + 1;
            }
        }
        return parts;
    };
    auto lines = split(out, '\x1e');
    if (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    std::vector<ExportRow> rows;
    if (lines.empty()) {
        return rows;
    }
    const auto names = split(lines[0], '\x1f');
    for (size_t i = 1; i < lines.size(); ++i) {
        const auto cells = split(lines[i], '\x1f');
        ExportRow row;
        for (size_t c = 0; c < names.size() && c < cells.size(); ++c) {
            row[names[c]] = cells[c];
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// A field's value as text for comparison with mdb-export: "<null>" for null.
inline std::string cellText(const jet::Value& v) {
    if (jet::isNull(v)) {
        return "<null>";
    }
    if (const auto* s = std::get_if<std::string>(&v)) {
        return *s;
    }
    if (const auto* d = std::get_if<jet::DateTime>(&v)) {
        return jet::formatDateTime(*d);
    }
    if (const auto* i = std::get_if<int32_t>(&v)) {
        return std::to_string(*i);
    }
    if (const auto* i = std::get_if<int16_t>(&v)) {
        return std::to_string(*i);
    }
    if (const auto* b = std::get_if<bool>(&v)) {
        return *b ? "1" : "0";
    }
    return "<other>";
}

}  // namespace adotest
