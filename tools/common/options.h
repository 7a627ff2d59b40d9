// options.h — the command-line conventions jetdump and jetsql share, over getopt_long.
//
// What users of the usual Unix database tools expect: GNU-style long options (also
// "--name=value"), short options, "--" to end the options, options and operands in any
// order; "--help" prints every option on standard output and "--version" the project's
// version, both with exit status 0; an unknown option, a missing option argument or a
// wrong number of operands prints one line on standard error and exits with status 2.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct Option {
    const char* longName;      // without the leading "--"
    char shortName;            // 0 when the option has no short form
    const char* argumentName;  // nullptr for a flag; otherwise shown in --help ("FILE")
    const char* help;          // one line for --help
};

struct Program {
    const char* name;         // as it prints itself: "jetdump"
    const char* synopsis;     // the usage lines, each ending in '\n', without "usage: "
    const char* description;  // what --help says before the options, lines ending in '\n'
    std::vector<Option> options;
    const char* epilogue = "";  // what --help says after the options (exit status, ...)
};

// The command line as read: each option's occurrences in order (a flag's value is empty)
// and the operands in order.
struct Parsed {
    std::vector<std::pair<std::string, std::string>> given;
    std::vector<std::string> operands;

    bool has(std::string_view longName) const;
    std::vector<std::string> values(std::string_view longName) const;
};

// Reads argv. Returns an exit status when the program must end at once: 0 after --help
// or --version (printed), 2 after a usage error (its one line printed). Otherwise returns
// nothing and fills `out`.
std::optional<int> parse(const Program& program, int argc, char** argv, Parsed& out);

// For checks that only the program can make (how many operands, which options go
// together): prints "NAME: MESSAGE (see 'NAME --help')" on standard error; returns 2.
int usageError(const Program& program, std::string_view message);

}  // namespace cli
