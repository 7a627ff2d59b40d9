// fuzz_sql.cpp — Jet SQL text: every input is parsed as a statement and as a lone
// expression (a filter condition). jet::Error saying where the text went wrong is the
// expected answer; anything else escaping, a crash or a hang is a finding.
#include "jet/error.h"
#include "jetsql/parser.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    int parsed = 0;
    try {
        (void)jetsql::parse(text);
        ++parsed;
    } catch (const jet::Error&) {
    }
    try {
        (void)jetsql::parseExpression(text);
        ++parsed;
    } catch (const jet::Error&) {
    }
    return parsed > 2 ? 1 : 0;
}
