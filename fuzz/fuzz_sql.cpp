// fuzz_sql.cpp — Jet SQL text: every input is split as a script, each of its first
// statements parsed, the whole parsed as a statement and as a lone expression (a filter
// condition), and that expression evaluated on a one-row table, so that the functions
// (Format with any format text, the date arithmetic, the text functions) see hostile
// arguments. jet::Error is the expected answer to bad input; anything else escaping, a
// crash or a hang is a finding.
#include "jet/error.h"
#include "jetsql/bound.h"
#include "jetsql/memory_catalog.h"
#include "jetsql/parser.h"
#include "jetsql/script.h"
#include "jetsql/select.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

const jetsql::MemoryCatalog& table() {
    static const jetsql::MemoryCatalog catalog = [] {
        using jet::ColumnType;
        auto t = std::make_shared<jetsql::MemoryTable>(
            "t", std::vector<jetsql::ColumnInfo>{{"N", ColumnType::Text, 50},
                                                 {"T", ColumnType::Text, 50},
                                                 {"I", ColumnType::Long, 0},
                                                 {"D", ColumnType::Double, 0},
                                                 {"Dt", ColumnType::DateTime, 0}});
        t->addRow({jet::Value{}, std::string("Abc"), int32_t{5}, 2.5, jet::DateTime{45657.5}});
        jetsql::MemoryCatalog c;
        c.add(t);
        return c;
    }();
    return catalog;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    int parsed = 0;
    const auto statements = jetsql::splitScript(text);
    (void)jetsql::needsMoreInput(text);
    for (size_t i = 0; i < statements.size() && i < 4; ++i) {
        try {
            (void)jetsql::parse(statements[i].text);
            ++parsed;
        } catch (const jet::Error&) {
        }
    }
    try {
        (void)jetsql::parse(text);
        ++parsed;
    } catch (const jet::Error&) {
    }
    try {
        (void)jetsql::parseExpression(text);
        ++parsed;
        const auto bound = jetsql::prepare("SELECT " + std::string(text) + " AS x FROM t", table());
        if (const auto* select = std::get_if<std::shared_ptr<jetsql::BoundSelect>>(&bound)) {
            (void)jetsql::selectAll(*select);
        }
    } catch (const jet::Error&) {
    }
    return parsed > 6 ? 1 : 0;
}
