// fuzz_pe.cpp — a language module from outside: every input is read as a PE file's string
// tables, in the program's language and in none, and every string found is looked up
// again. An error text is the expected answer to a damaged module.
#include "platform/peresources.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    size_t found = 0;
    for (const std::uint16_t language : {std::uint16_t{0}, std::uint16_t{0x0407}}) {
        const platform::PeStringTable table = platform::PeStringTable::parse(bytes, language);
        if (!table.ok() && !table.strings().empty())
            __builtin_trap();  // a damaged module gives no strings
        for (const auto& [id, text] : table.strings())
            found += table.lookup(id) ? static_cast<size_t>(text.size()) : 0;
    }
    return found == SIZE_MAX ? 1 : 0;
}
