// jet_test_util.h — helpers shared by the engine's tests: fixture paths, scratch copies
// of fixtures, and reading a whole table into plain values.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/tablereader.h"

namespace jettest {

inline std::string fixture(const std::string& relative) {
    return std::string(VDV_FIXTURES_DIR) + "/" + relative;
}

// The UTF-8 form of one character.
inline std::string utf8Of(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A scratch folder of its own per test, removed afterwards.
class ScratchDir {
  public:
    ScratchDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (auto& c : name) {
            if (c == '/') {
                c = '_';
            }
        }
        path_ = std::filesystem::temp_directory_path() /
                ("jettest_" + std::to_string(::getpid()) + "_" + name);
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// Every row of TABLE, every column decoded.
inline std::vector<std::vector<jet::Value>> readAll(const jet::Database& db,
                                                    const std::string& table) {
    auto def = db.table(table);
    jet::TableReader reader(db, def);
    std::vector<std::vector<jet::Value>> rows;
    while (reader.next()) {
        std::vector<jet::Value> row;
        for (size_t i = 0; i < def->columns().size(); ++i) {
            row.push_back(reader.value(i));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Reads every table of the database (system tables too), every value.
inline size_t readEverything(const jet::Database& db) {
    size_t rows = 0;
    for (const auto& name : db.tableNames(true)) {
        rows += readAll(db, name).size();
    }
    return rows;
}

// What COMMAND writes on standard output, and "<exit N>" after it when it fails.
inline std::string run(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) {
        return "<cannot run>";
    }
    char buf[65536];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        out.append(buf, n);
    }
    int status = ::pclose(p);
    if (status != 0) {
        out += "\n<exit " + std::to_string(status) + ">";
    }
    return out;
}

// Runs CHANGE in a child process; returns whether the child was killed (by the seam). A
// child that got through must have succeeded (CHANGE returned true).
inline bool killedRunning(const std::function<bool()>& change) {
    pid_t pid = ::fork();
    if (pid == 0) {
        try {
            ::_exit(change() ? 0 : 3);
        } catch (...) {
            ::_exit(2);
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    EXPECT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "status " << status;
    return killed;
}

inline std::string text(const jet::Value& v) {
    if (const auto* s = std::get_if<std::string>(&v)) {
        return *s;
    }
    return "<not text>";
}

}  // namespace jettest
