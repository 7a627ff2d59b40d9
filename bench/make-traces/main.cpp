// make-traces KIND ROWS OUT.mdb [SEED] — a trace database of ROWS trace rows, as the
// collecting tool lays one out, for benchmarks and large-file tests.
//
// KIND: older (tblTraces without Port and CallId), older-port-callid, newer (Port,
// CallId and the upgrade's columns filled, the jolIndex index, tblUniqueFilters). Every
// kind has tblMacroTraces. The file starts as a copy of the empty Access 2000 database.
// The same KIND, ROWS and SEED always give the same rows: most traces a few words long
// (stored in the row), some a few thousand characters (a long-value page of their own),
// a few over 10,000 (several pages), with TABs and CR LF here and there, every 997th
// null; rows mostly in date order with runs of older rows interleaved.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/error.h"
#include "jet/txn.h"
#include "jet/writer.h"

namespace {

using jet::ColumnType;
using jet::Value;

// splitmix64: small, fast and the same everywhere.
class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    size_t below(size_t n) { return static_cast<size_t>(next() % n); }
    bool chance(size_t percent) { return below(100) < percent; }

  private:
    uint64_t state_;
};

const std::vector<std::string> kProcesses = {"MsgSrv.exe", "WebGate.exe", "Srv.exe", "DirSync.exe",
                                             "TelSrv.exe"};
const std::vector<std::string> kSources = {"Queue", "Port",  "Misc",      "O'Brien",
                                           "Init",  "Timer", "Cfg \"A\"", ""};
const std::vector<std::string> kComponents = {"Directory", "Conv",      "Mail",      "Telephony",
                                              "Recorder",  "Notify",    "Scheduler", "Fax",
                                              "MTA",       "Web Access"};
const std::vector<std::string> kWords = {
    "subscriber", "recording", "thread",   "message",   "delivered", "timeout",
    "0x80040E37", "buffer",    "error",    "DTMF",      "codec",     "session",
    "port",       "handle",    "lookup",   "retry",     "opened",    "failed",
    "greeting",   "state",     "closed",   "succeeded", "directory", "call",
    "G.711",      "warning",   "playback", "queued",    "transition"};

std::string traceText(Random& rnd, size_t row) {
    size_t roll = rnd.below(100);
    size_t length = roll < 92   ? 12 + rnd.below(44)
                    : roll < 99 ? 100 + rnd.below(1400)
                                : 10000 + rnd.below(6000);
    std::string s = "[" + std::to_string(row) + "]";
    while (s.size() < length) {
        size_t sep = rnd.below(40);
        s += sep == 0 ? "\t" : sep == 1 ? "\r\n" : " ";
        s += kWords[rnd.below(kWords.size())];
    }
    return s;
}

std::vector<std::string> macroTraces() {
    return {
        "<GA NAME=\"Calls\"><DESCRIPTION>Call handling</DESCRIPTION><TRACE NAME=\"Call setup\">"
        "<DESCRIPTION>Set-up and tear-down</DESCRIPTION><DIAG GROUP=\"Telephony\"><FLAG ID=\"1\"/>"
        "<FLAG ID=\"2\"/><FLAG ID=\"13\"/></DIAG><DIAG GROUP=\"Conv\"><FLAG "
        "ID=\"3\"/></DIAG></TRACE>"
        "<TRACE NAME=\"DTMF\"><DESCRIPTION>Digits</DESCRIPTION><DIAG GROUP=\"Telephony\">"
        "<FLAG ID=\"05\"/></DIAG></TRACE></GA>",
        "<GA NAME=\"Calls\"><TRACE NAME=\"Transfers\"><DESCRIPTION>Blind and supervised"
        "</DESCRIPTION><DIAG GROUP=\"Conv\"><FLAG ID=\"2.5\"/></DIAG></TRACE></GA>",
        "<GA NAME=\"Messaging\" DONTSHOW=\"no\"><TRACE NAME=\"Hidden\"><DESCRIPTION>hidden group"
        "</DESCRIPTION><DIAG GROUP=\"Mail\"><FLAG ID=\"1\"/></DIAG></TRACE></GA>",
        "<GA NAME=\"Mail flow\"><DESCRIPTION>Delivery path</DESCRIPTION><TRACE NAME=\"MTA queue\">"
        "<DIAG GROUP=\"MTA\"><FLAG ID=\"0\"/><FLAG ID=\"10\"/></DIAG><DIAG GROUP=\"Mail\">"
        "<FLAG ID=\"3.5\"/></DIAG><DIAG GROUP=\"NoSuchComponent\"><FLAG "
        "ID=\"1\"/></DIAG></TRACE></GA>",
        "this is not <xml",
        "<GA NAME=\"O'Neil &amp; Co\"><TRACE NAME=\"Apostrophe's\"><DIAG GROUP=\"Directory\">"
        "<FLAG ID=\"12\"/></DIAG></TRACE></GA>",
        "<GA NAME=\"calls\"><TRACE NAME=\"Lower-case group\"><DIAG GROUP=\"Scheduler\">"
        "<FLAG ID=\"21\"/></DIAG></TRACE></GA>",
    };
}

int usage() {
    std::fprintf(stderr, "usage: make-traces older|older-port-callid|newer ROWS OUT.mdb [SEED]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        return usage();
    }
    std::string kind = argv[1];
    bool portCallId = kind == "older-port-callid" || kind == "newer";
    bool newer = kind == "newer";
    if (kind != "older" && !portCallId) {
        return usage();
    }
    char* end = nullptr;
    unsigned long long rows = std::strtoull(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0') {
        return usage();
    }
    uint64_t seed = argc == 5 ? std::strtoull(argv[4], nullptr, 10) : 1;
    std::string out = argv[3];
    try {
        std::filesystem::copy_file(std::string(VDV_FIXTURES_DIR) + "/access/empty2000.mdb", out,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(
            out, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                     std::filesystem::perms::group_read | std::filesystem::perms::others_read);
        jet::Transaction txn(out);
        jet::Writer w(txn);
        std::vector<jet::ColumnSpec> columns = {
            {"Date", ColumnType::DateTime},    {"Process", ColumnType::Text, 50},
            {"Source", ColumnType::Text, 50},  {"Component", ColumnType::Text, 50},
            {"TraceNumber", ColumnType::Long}, {"TraceLevel", ColumnType::Integer},
        };
        if (portCallId) {
            columns.push_back({"Port", ColumnType::Long});
            columns.push_back({"CallId", ColumnType::Text, 50});
        }
        columns.push_back({"Trace", ColumnType::Memo});
        if (newer) {
            columns.push_back({"Highlight", ColumnType::Boolean});
            columns.push_back({"jolIndex", ColumnType::Text, 160});
            columns.push_back({"NotePresent", ColumnType::Boolean});
            columns.push_back({"Notes", ColumnType::Text, 255});
        }
        w.createTable("tblTraces", columns);
        auto def = txn.database().table("tblTraces");
        auto at = [&](const char* name) { return static_cast<size_t>(def->columnIndex(name)); };

        Random rnd(seed);
        // A server traces a few dozen kinds (component, process, level, source), some
        // far more often than others.
        struct Kind {
            std::string process, source, component;
            int16_t level;
        };
        std::vector<Kind> pool;
        for (size_t k = 0; k < 60; ++k) {
            pool.push_back(Kind{
                kProcesses[rnd.below(kProcesses.size())], kSources[k % kSources.size()],
                kComponents[rnd.below(kComponents.size())], static_cast<int16_t>(rnd.below(32))});
        }
        double date = 45638.0 + 10.0 / 24 + 40.0 / 1440;  // 2024-12-12 10:40
        std::map<std::string, std::vector<Value>> kinds;
        std::vector<std::vector<Value>> batch;
        size_t olderRun = 0;
        for (unsigned long long i = 0; i < rows; ++i) {
            std::vector<Value> row(def->columns().size());
            // Mostly in order; now and then a run of rows from a few minutes earlier.
            double stamp = date;
            if (olderRun > 0) {
                --olderRun;
                stamp -= static_cast<double>(1 + rnd.below(60)) / 1440;
            } else if (rnd.chance(2)) {
                olderRun = 3 + rnd.below(8);
            }
            date += static_cast<double>(rnd.below(2000)) / 86400000.0 * 1000;
            const Kind& k = pool[rnd.below(rnd.chance(70) ? 8 : pool.size())];
            const std::string& process = k.process;
            const std::string& source = k.source;
            const std::string& component = k.component;
            int16_t level = k.level;
            row[at("Date")] = jet::DateTime{stamp};
            row[at("Process")] = process;
            row[at("Source")] = source;
            row[at("Component")] = component;
            row[at("TraceNumber")] = static_cast<int32_t>(100000 + i);
            row[at("TraceLevel")] = level;
            if (portCallId) {
                if (rnd.chance(60)) {
                    row[at("Port")] = static_cast<int32_t>(1 + rnd.below(96));
                }
                if (rnd.chance(50)) {
                    row[at("CallId")] = "C" + std::to_string(rnd.below(500));
                }
            }
            std::string text = traceText(rnd, static_cast<size_t>(i));
            if (i % 997 != 996) {
                row[at("Trace")] = text;
            }
            if (newer) {
                std::string key =
                    component + "_" + process + "_" + std::to_string(level) + "_" + source;
                row[at("Highlight")] = false;
                row[at("NotePresent")] = false;
                row[at("jolIndex")] = key;
                kinds.emplace(key, std::vector<Value>{component, process, level, source, key});
            }
            batch.push_back(std::move(row));
            if (batch.size() == 20000) {
                w.insertRows("tblTraces", batch);
                batch.clear();
            }
        }
        w.insertRows("tblTraces", batch);
        if (newer) {
            w.createIndex("tblTraces", {"jolIndex", {{"jolIndex", true}}});
            w.createTable("tblUniqueFilters", {{"Component", ColumnType::Text, 50},
                                               {"Process", ColumnType::Text, 50},
                                               {"TraceLevel", ColumnType::Integer},
                                               {"Source", ColumnType::Text, 50},
                                               {"jolIndex", ColumnType::Text, 160}});
            std::vector<std::vector<Value>> catalogue;
            for (auto& [key, values] : kinds) {
                catalogue.push_back(values);
            }
            w.insertRows("tblUniqueFilters", catalogue);
        }
        w.createTable("tblMacroTraces",
                      {{"ID", ColumnType::Long, 0, false, true}, {"Data", ColumnType::Memo}});
        std::vector<std::vector<Value>> macros;
        for (const auto& m : macroTraces()) {
            macros.push_back({Value{}, m});
        }
        w.insertRows("tblMacroTraces", macros);
        w.createIndex("tblMacroTraces", {"PrimaryKey", {{"ID", true}}, true, true});
        txn.commit();
    } catch (const jet::Error& e) {
        std::fprintf(stderr, "make-traces: %s\n", e.what());
        std::filesystem::remove(out);
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-traces: %s\n", e.what());
        std::filesystem::remove(out);
        return 1;
    }
    return 0;
}
