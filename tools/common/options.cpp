// options.cpp — getopt_long behind the shared conventions of options.h.
#include "options.h"

#include <getopt.h>

#include <cstdio>
#include <string>

#ifndef VDV_VERSION
#define VDV_VERSION "unknown"
#endif

namespace cli {

bool Parsed::has(std::string_view longName) const {
    for (const auto& [name, value] : given) {
        if (name == longName) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> Parsed::values(std::string_view longName) const {
    std::vector<std::string> out;
    for (const auto& [name, value] : given) {
        if (name == longName) {
            out.push_back(value);
        }
    }
    return out;
}

int usageError(const Program& program, std::string_view message) {
    std::fprintf(stderr, "%s: %.*s (see '%s --help')\n", program.name,
                 static_cast<int>(message.size()), message.data(), program.name);
    return 2;
}

namespace {

constexpr int kHelp = 0x100;
constexpr int kVersion = 0x101;
constexpr int kLongOnly = 0x200;  // long-only option i is returned as kLongOnly + i

void printHelp(const Program& p) {
    std::string text = "usage: ";
    const std::string indent(7, ' ');
    bool lineStart = false;
    for (const char* c = p.synopsis; *c != 0; ++c) {
        if (lineStart) {
            text += indent;
        }
        text += *c;
        lineStart = *c == '\n';
    }
    text += "\n";
    text += p.description;
    text += "\noptions:\n";
    auto addLine = [&](const Option& o) {
        std::string left = "  ";
        left += o.shortName != 0 ? std::string{'-', o.shortName, ',', ' '} : std::string(4, ' ');
        left += "--";
        left += o.longName;
        if (o.argumentName != nullptr) {
            left += ' ';
            left += o.argumentName;
        }
        if (left.size() < 24) {
            left.resize(24, ' ');
        } else {
            left += "\n" + std::string(24, ' ');
        }
        text += left + o.help + "\n";
    };
    for (const auto& o : p.options) {
        addLine(o);
    }
    addLine({"help", 'h', nullptr, "print this help and exit"});
    addLine({"version", 0, nullptr, "print the version and exit"});
    if (*p.epilogue != 0) {
        text += "\n";
        text += p.epilogue;
    }
    std::fputs(text.c_str(), stdout);
}

}  // namespace

std::optional<int> parse(const Program& program, int argc, char** argv, Parsed& out) {
    std::vector<option> table;
    std::string shorts = ":h";  // leading ':' : a missing argument is told apart from '?'
    for (size_t i = 0; i < program.options.size(); ++i) {
        const Option& o = program.options[i];
        const int hasArg = o.argumentName != nullptr ? required_argument : no_argument;
        const int code = o.shortName != 0 ? o.shortName : kLongOnly + static_cast<int>(i);
        table.push_back({o.longName, hasArg, nullptr, code});
        if (o.shortName != 0) {
            shorts += o.shortName;
            if (hasArg == required_argument) {
                shorts += ':';
            }
        }
    }
    table.push_back({"help", no_argument, nullptr, kHelp});
    table.push_back({"version", no_argument, nullptr, kVersion});
    table.push_back({nullptr, 0, nullptr, 0});

    opterr = 0;  // the one-line messages below replace getopt's own
    optind = 0;  // 0, not 1: a full re-initialisation, so parse can be called again
    while (true) {
        const int c = getopt_long(argc, argv, shorts.c_str(), table.data(), nullptr);
        if (c == -1) {
            break;
        }
        // The element the user typed for this option, for the messages: getopt has just
        // stepped past it (a short option's cluster is named by optopt instead).
        const std::string typed = optind > 0 && optind <= argc ? argv[optind - 1] : "";
        if (c == kHelp || c == 'h') {
            printHelp(program);
            return 0;
        }
        if (c == kVersion) {
            std::printf("%s (Vantor Diagnostic Viewer) %s\n", program.name, VDV_VERSION);
            return 0;
        }
        if (c == '?') {
            if (typed.rfind("--", 0) != 0 && optopt != 0 && optopt < kLongOnly) {
                return usageError(
                    program, std::string("unknown option '-") + static_cast<char>(optopt) + "'");
            }
            return usageError(program, "unknown option '" + typed + "'");
        }
        if (c == ':') {
            const bool longForm = typed.rfind("--", 0) == 0;
            const std::string name = !longForm && optopt != 0 && optopt < kLongOnly
                                         ? std::string("-") + static_cast<char>(optopt)
                                         : typed;
            return usageError(program, "option '" + name + "' needs an argument");
        }
        const Option* found = nullptr;
        if (c >= kLongOnly) {
            found = &program.options[static_cast<size_t>(c - kLongOnly)];
        } else {
            for (const auto& o : program.options) {
                if (o.shortName == c) {
                    found = &o;
                }
            }
        }
        if (found == nullptr) {
            return usageError(program, "unknown option '" + typed + "'");
        }
        out.given.emplace_back(found->longName, optarg != nullptr ? optarg : "");
    }
    for (int i = optind; i < argc; ++i) {
        out.operands.emplace_back(argv[i]);
    }
    return std::nullopt;
}

}  // namespace cli
