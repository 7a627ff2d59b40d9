// tracedb/values.cpp — one text form for a value, the data layer's own (so the grid, the
// catalogue and the export write a value alike).
#include "tracedb/values.h"

#include "jetsql/text.h"

#include <string>

namespace tracedb {

QString valueText(const base::Value& value) {
    if (base::isNull(value))
        return {};
    if (const auto* text = std::get_if<std::string>(&value))
        return QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size()));
    std::string out;
    jetsql::appendValueText(value, out);
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

}  // namespace tracedb
