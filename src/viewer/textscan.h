// viewer/textscan.h — a pattern tested against the rows of the trace recordset, on the
// machine's threads: which rows of a range match (the text filter), how many do (the find
// dialog's Count), and the first that does in a direction (its Find with options).
//
// A scan works on a snapshot taken on the user-interface thread: the row store (shared,
// so that it outlives a recordset closed meanwhile, and with it the files it reads), the
// store rows of the positions to look at, in order, and the columns to test. A text column
// is tested on its UTF-8, decoded from the file for the long texts the store keeps there
// (ado/rowstore.h); any other column on the text the grid shows for it (the regional form).
// The filter and Count test such texts file page by file page on the machine's threads,
// not position by position; a text that can no longer be read from its file matches
// nothing, and the store keeps the failure for the caller to tell. The
// snapshot never changes under the scan, so a sort or newly arrived rows only make its
// answer stale, which its caller tells by the generation it started it with.
#pragma once

#include "viewer/regionalformat.h"
#include "viewer/textpattern.h"

#include "ado/rowstore.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ado {
class Recordset;
}

namespace viewer {

struct TextScan {
    std::shared_ptr<const ado::RowStore> store;
    size_t firstPosition = 0;    // the 0-based position of rows[0] in the recordset's order
    std::vector<uint32_t> rows;  // the store row of each position looked at
    std::vector<size_t> columns;
    RegionalFormat format;
    TextPattern pattern;

    // The positions [FROM, TO) of RS (its current order), testing COLUMNS (all when empty).
    static TextScan of(const ado::Recordset& rs, size_t from, size_t to,
                       std::vector<size_t> columns, TextPattern pattern);
    // Only the given positions of RS (increasing), for a search limited to the rows the
    // grid shows.
    static TextScan ofPositions(const ado::Recordset& rs, const std::vector<uint32_t>& positions,
                                std::vector<size_t> columns, TextPattern pattern);

    // The positions that match, increasing; stops early (with what it has) when CANCEL is set.
    std::vector<uint32_t> matching(const std::atomic<bool>* cancel = nullptr) const;
    size_t count() const;
    // The first index into `rows` that matches, from the front (FORWARD) or the back.
    std::optional<size_t> first(bool forward) const;
    // The position of index I of `rows`: firstPosition + I, or the given position.
    uint32_t positionAt(size_t i) const {
        return positions.empty() ? static_cast<uint32_t>(firstPosition + i) : positions[i];
    }

    std::vector<uint32_t> positions;  // set by ofPositions

  private:
    bool readsFile() const;
};

}  // namespace viewer
