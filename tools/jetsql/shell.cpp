// shell.cpp — jetsql's interactive shell (see shell.h), on libedit's readline interface.
#include "shell.h"

#include <editline/readline.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ado/recordset.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jetsql/script.h"
#include "output.h"
#include "schema.h"

namespace jetsql_shell {

namespace {

using jetdump::RowStyle;
using jetsql_tool::Output;
using jetsql_tool::OutputFailed;

// Reads lines at a prompt and sorts them into dot commands, run at once, and SQL, gathered until a
// statement is complete and then run on the shared connection. Both put their results into one
// Output, which .output points at a file or back at the terminal. The mode picks the row printer,
// and the style carries the form, heading and null text it uses. A failed statement or command is
// reported and the loop goes on; a write failure also makes the exit status 1.
enum class Mode { Json, Csv, Tsv, Table, Line };

// The history file: the user's state folder, as the XDG base directories place it.
std::string historyPath() {
    std::string base;
    // Only an absolute path counts; a relative one is passed over for HOME, so HOME=/home/u gives
    // /home/u/.local/state.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/') {
        base = state;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != 0) {
        base = std::string(home) + "/.local/state";
    } else {
        // An empty path tells run() to neither read nor write a history.
        return {};
    }
    const std::string folder = base + "/vantor-diagnostic-viewer";
    std::error_code ignored;
    // The error_code form reports a failure without throwing a filesystem error, so a folder that
    // cannot be made does not keep the shell from starting.
    std::filesystem::create_directories(folder, ignored);
    return folder + "/jetsql_history";
}

// Counts UTF-8 characters by skipping continuation bytes, so that padding follows characters and
// not bytes: "é" is two bytes but counts as 1.
size_t characters(const std::string& s) {
    size_t n = 0;
    for (char c : s) {
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

// One value's text in the table and line forms: as TSV writes it (a tab or line break
// escaped, so that a row stays on its line), a null as the chosen null text.
std::string cellText(const jet::Value& v, const RowStyle& style) {
    // Works on a copy because in table and line mode the shell's own style holds the JSON Lines
    // form.
    RowStyle tsv = style;
    tsv.form = RowStyle::Form::Tsv;
    std::string out;
    jetdump::appendValue(out, v, tsv);
    return out;
}

class Shell {
  public:
    Shell(ado::Connection& connection, std::string database, RowStyle style)
        : connection_(connection), database_(std::move(database)), style_(std::move(style)) {
        // Table and line have no RowStyle form of their own, so the shell starts in one of the
        // other three and reaches them only through .mode.
        mode_ = style_.form == RowStyle::Form::Csv   ? Mode::Csv
                : style_.form == RowStyle::Form::Tsv ? Mode::Tsv
                                                     : Mode::Json;
    }

    int run() {
        const std::string history = historyPath();
        using_history();
        stifle_history(1000);
        if (!history.empty()) {
            read_history(history.c_str());
        }
        std::puts("jetsql: statements end with ';'; .help lists the commands, .quit ends.");
        std::fflush(stdout);
        std::string pending;
        int status = 0;
        while (!quit_) {
            // readline returns a malloc'ed line that the caller owns, hence free as the deleter;
            // null means end of input.
            std::unique_ptr<char, decltype(&std::free)> line(
                readline(pending.empty() ? "jetsql> " : "   ...> "), &std::free);
            if (!line) {
                std::fputc('\n', stdout);
                break;  // end of input
            }
            const std::string text = line.get();
            // Blank lines are dropped only between statements. Inside one they are kept, since
            // they may belong to a quoted text.
            if (pending.empty() && text.find_first_not_of(" \t") == std::string::npos) {
                continue;
            }
            // A leading dot means a command only when no statement is pending; on a continuation
            // line it is part of the SQL, as in ".5".
            if (pending.empty() && text.find_first_not_of(" \t") != std::string::npos &&
                text[text.find_first_not_of(" \t")] == '.') {
                add_history(text.c_str());
                try {
                    // Leading blanks are cut off, so command() always gets a text that starts with
                    // '.' and finds at least one word.
                    command(text.substr(text.find_first_not_of(" \t")));
                } catch (const OutputFailed& e) {
                    std::fprintf(stderr, "jetsql: %s\n", e.what());
                    status = 1;
                }
                continue;
            }
            pending += pending.empty() ? text : "\n" + text;
            if (jetsql::needsMoreInput(pending)) {
                continue;
            }
            // The whole statement becomes one history entry, even when typed over several lines.
            add_history(pending.c_str());
            // One input may hold several statements. Each has its own try, so a write failure in
            // one does not skip the rest.
            for (const auto& st : jetsql::splitScript(pending)) {
                try {
                    statement(st.text);
                } catch (const OutputFailed& e) {
                    std::fprintf(stderr, "jetsql: %s\n", e.what());
                    status = 1;
                }
            }
            pending.clear();
        }
        if (!history.empty()) {
            write_history(history.c_str());
            ::chmod(history.c_str(), 0600);  // statements may name what others should not see
        }
        // A file set by .output may still be open here, and its last write can fail too, which
        // must reach the exit status.
        try {
            closeOutput();
        } catch (const OutputFailed& e) {
            std::fprintf(stderr, "jetsql: %s\n", e.what());
            status = 1;
        }
        return status;
    }

  private:
    // Runs one statement and prints its result. Database errors end here as an error line;
    // OutputFailed is not a jet::Error and goes on to run().
    void statement(const std::string& sql) {
        // Counts through the whole session, not per input: after two statements on one line, the
        // next is number 3. Dot commands do not count.
        ++count_;
        const jetsql_tool::Statement st{sql, count_};
        try {
            ado::Recordset rs;
            rs.open(sql, connection_, ado::CursorType::Static, ado::LockType::ReadOnly);
            // A recordset that stays closed after open() means the statement gave no rows, so the
            // number of changed records is printed instead.
            if (!rs.isOpen()) {
                out_.text += std::to_string(rs.recordsAffected()) + " rows changed\n";
            } else if (mode_ == Mode::Table) {
                table(rs);
            } else if (mode_ == Mode::Line) {
                lines(rs);
            } else {
                jetsql_tool::printRows(rs, style_, out_);
            }
            out_.flush();
        } catch (const jet::Error& e) {
            // Rows gathered before the failure are written first, so the error line comes after
            // them.
            out_.flush();
            jetsql_tool::report(e, &st);
        }
    }

    // Reads the entire result into memory before printing, because a column's width is known only
    // after its last value. If reading fails midway, no part of the table is printed. With the
    // values 7 and 1234 and no heading, the width is 4, the rule "+------+" and the first row "| 7
    // |".
    void table(ado::Recordset& rs) {
        const auto names = rs.fieldNames();
        std::vector<std::vector<std::string>> rows;
        std::vector<size_t> width(names.size(), 0);
        if (style_.heading) {
            // The heading goes in as row 0, so the names count towards the widths as well.
            rows.emplace_back(names);
        }
        for (; !rs.eof(); rs.moveNext()) {
            std::vector<std::string> row;
            for (size_t i = 0; i < names.size(); ++i) {
                row.push_back(cellText(rs.field(i), style_));
            }
            rows.push_back(std::move(row));
        }
        for (const auto& row : rows) {
            for (size_t i = 0; i < row.size(); ++i) {
                width[i] = std::max(width[i], characters(row[i]));
            }
        }
        std::string rule = "+";
        for (size_t w : width) {
            // The 2 covers the blank on either side of a cell.
            rule += std::string(w + 2, '-') + "+";
        }
        rule += "\n";
        out_.text += rule;
        for (size_t r = 0; r < rows.size(); ++r) {
            out_.text += "|";
            for (size_t i = 0; i < rows[r].size(); ++i) {
                // The subtraction cannot wrap below zero: the width is the maximum of these same
                // counts.
                out_.text += " " + rows[r][i] + std::string(width[i] - characters(rows[r][i]), ' ') +
                             " |";
            }
            out_.text += "\n";
            if (r == 0 && style_.heading) {
                out_.text += rule;
            }
            out_.written();
        }
        out_.text += rule;
    }

    // Needs only the names for its alignment, so rows are printed as they are read. Names are
    // padded on the left: with "id" and "city", the first comes out as "  id = ...". The heading
    // setting plays no part here.
    void lines(ado::Recordset& rs) {
        const auto names = rs.fieldNames();
        size_t width = 0;
        for (const auto& n : names) {
            width = std::max(width, characters(n));
        }
        bool first = true;
        for (; !rs.eof(); rs.moveNext()) {
            if (!first) {
                out_.text += "\n";
            }
            first = false;
            for (size_t i = 0; i < names.size(); ++i) {
                out_.text += std::string(width - characters(names[i]), ' ') + names[i] + " = " +
                             cellText(rs.field(i), style_) + "\n";
            }
            out_.written();
        }
    }

    // Splits the line into words, then acts on the first. Wrong use prints a usage line and
    // changes nothing.
    void command(const std::string& text) {
        std::vector<std::string> words;
        size_t i = 0;
        while (i < text.size()) {
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
                ++i;
            }
            if (i >= text.size()) {
                break;
            }
            std::string word;
            // A quote at the start of a word keeps blanks in it: .output "my rows.csv" gives two
            // words. There is no escape, and a quote further inside a word is an ordinary
            // character.
            if (text[i] == '"' || text[i] == '\'') {
                const char q = text[i++];
                while (i < text.size() && text[i] != q) {
                    word += text[i++];
                }
                // Steps over the closing quote. If it is missing, the word runs to the end of the
                // line and i passes the size by one, which the loop conditions allow for.
                ++i;
            } else {
                while (i < text.size() && text[i] != ' ' && text[i] != '\t') {
                    word += text[i++];
                }
            }
            words.push_back(word);
        }
        const std::string& name = words[0];
        auto wrongUse = [&](const char* use) {
            std::fprintf(stderr, "jetsql: usage: %s\n", use);
        };
        if (name == ".quit" || name == ".exit") {
            // Only sets the flag; run() still saves the history and closes the output.
            quit_ = true;
        } else if (name == ".help") {
            out_.text +=
                ".tables                        the user tables\n"
                ".schema [TABLE]                CREATE statements of TABLE (or every table)\n"
                ".mode json|csv|tsv|table|line  how rows are printed\n"
                ".headers on|off                the heading line of csv, tsv and table\n"
                ".output [FILE]                 rows to FILE, or back to the terminal\n"
                ".quit                          end (so does Ctrl+D)\n";
            out_.flush();
        } else if (name == ".tables" || name == ".schema") {
            if (words.size() > (name == ".tables" ? 1u : 2u)) {
                return wrongUse(name == ".tables" ? ".tables" : ".schema [TABLE]");
            }
            try {
                // The file as the last statement left it: each statement is kept at once.
                auto db = jet::Database::open(database_);
                if (name == ".tables") {
                    for (const auto& t : db->tableNames(false)) {
                        out_.text += t + "\n";
                    }
                } else {
                    // A named table becomes a list of one, so both cases share the loop.
                    for (const auto& t : words.size() == 2 ? std::vector<std::string>{words[1]}
                                                            : db->tableNames(false)) {
                        jetdump::appendDdl(*db, t, out_.text);
                    }
                }
                out_.flush();
            } catch (const jet::Error& e) {
                // No statement is passed, so the error line carries no statement number.
                jetsql_tool::report(e);
            }
        } else if (name == ".mode") {
            static const std::pair<const char*, Mode> kModes[] = {
                {"json", Mode::Json},   {"csv", Mode::Csv},   {"tsv", Mode::Tsv},
                {"table", Mode::Table}, {"line", Mode::Line},
            };
            for (const auto& [word, mode] : kModes) {
                if (words.size() == 2 && words[1] == word) {
                    mode_ = mode;
                    // Table and line fall to JSON Lines here, which has no effect on them:
                    // statement() looks at the mode first, and cellText() sets its own form.
                    style_.form = mode == Mode::Csv   ? RowStyle::Form::Csv
                                  : mode == Mode::Tsv ? RowStyle::Form::Tsv
                                                      : RowStyle::Form::JsonLines;
                    return;
                }
            }
            wrongUse(".mode json|csv|tsv|table|line");
        } else if (name == ".headers") {
            if (words.size() != 2 || (words[1] != "on" && words[1] != "off")) {
                return wrongUse(".headers on|off");
            }
            style_.heading = words[1] == "on";
        } else if (name == ".output") {
            if (words.size() > 2) {
                return wrongUse(".output [FILE]");
            }
            // The old file is finished before the new one is opened. If opening fails, results go
            // to standard output, and naming the same file again starts it anew.
            closeOutput();
            if (words.size() == 2) {
                std::FILE* file = std::fopen(words[1].c_str(), "wb");
                if (file == nullptr) {
                    std::fprintf(stderr, "jetsql: cannot write %s: %s\n", words[1].c_str(),
                                 std::strerror(errno));
                    return;
                }
                out_.file = file;
                out_.name = words[1];
            }
        } else {
            std::fprintf(stderr, "jetsql: no command %s (.help lists them)\n", name.c_str());
        }
    }

    // Does nothing for standard output, which is never closed here. For a file, the gathered text
    // must be flushed before fclose, whose result also tells of a failure in writing what stdio
    // still buffered.
    void closeOutput() {
        if (out_.file != stdout) {
            out_.flush();
            if (std::fclose(out_.file) != 0) {
                std::fprintf(stderr, "jetsql: %s: write failed: %s\n", out_.name.c_str(),
                             std::strerror(errno));
            }
            out_.file = stdout;
            out_.name = "standard output";
        }
    }

    ado::Connection& connection_;
    // The path .tables and .schema open anew each time, apart from the connection.
    const std::string database_;
    RowStyle style_;
    // Set together with the style's form, in the constructor and by .mode; change both or rows
    // print in the wrong form.
    Mode mode_ = Mode::Json;
    Output out_;
    size_t count_ = 0;
    bool quit_ = false;
};

}  // namespace

int run(ado::Connection& connection, const std::string& database, jetdump::RowStyle style) {
    return Shell(connection, database, std::move(style)).run();
}

}  // namespace jetsql_shell
