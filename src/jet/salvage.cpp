// jet/salvage.cpp — the record of what a salvaging read passed over.
#include "jet/salvage.h"

#include "jet/text.h"

namespace jet {

void SalvageLog::note(Kind kind, const std::string& table, uint32_t page, int row,
                      const std::string& column, const std::string& reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!seen_.emplace(table, static_cast<int>(kind), page, row, column).second) {
        return;
    }
    if (entries_.size() < kMaxEntries) {
        entries_.push_back(Entry{kind, table, page, row, column, reason});
    }
}

SalvageLog::Counts SalvageLog::counts(std::string_view table) const {
    std::lock_guard<std::mutex> lock(mutex_);
    Counts c;
    for (const auto& [name, kind, page, row, column] : seen_) {
        if (!namesEqual(name, table)) {
            continue;
        }
        switch (static_cast<Kind>(kind)) {
            case Kind::Page:
                ++c.pages;
                break;
            case Kind::Row:
                ++c.rows;
                break;
            case Kind::Cell:
                ++c.values;
                break;
            case Kind::Map:
                ++c.maps;
                break;
            case Kind::Slots:
                ++c.slotPages;
                break;
        }
    }
    return c;
}

std::vector<SalvageLog::Entry> SalvageLog::entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
}

std::string describe(const SalvageLog::Counts& counts) {
    std::vector<std::string> parts;
    auto add = [&parts](size_t n, const char* one, const char* many) {
        if (n > 0) {
            parts.push_back(std::to_string(n) + " " + (n == 1 ? one : many));
        }
    };
    add(counts.pages, "page", "pages");
    add(counts.rows, "row", "rows");
    add(counts.values, "value", "values");
    if (parts.empty()) {
        return "nothing";
    }
    std::string out = parts[0];
    for (size_t i = 1; i < parts.size(); ++i) {
        out += (i + 1 == parts.size() ? " and " : ", ") + parts[i];
    }
    return out;
}

}  // namespace jet
