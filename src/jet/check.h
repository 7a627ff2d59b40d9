// jet/check.h — verifies a whole database without changing it: every page accounted for
// and of the type its user expects, usage maps agreeing with the pages tables and indexes
// own, every value of every row readable, every index matching its table. What a file
// Access made shows, and so what is not a fault, is described in check.cpp.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace jet {

class Database;

struct CheckReport {
    // One line each ("FILE, page N: ..." or "FILE: table T, ..."), in the order found:
    // the pages and maps first, then rows and indexes table by table, then long values.
    std::vector<std::string> faults;

    // What was checked.
    size_t pages = 0;
    size_t tables = 0;
    size_t rows = 0;
    size_t longValues = 0;  // values stored outside their row
    size_t indexes = 0;
    size_t indexEntries = 0;
    size_t uncheckedIndexes = 0;  // text in a sort order whose keys we cannot make
    size_t freePages = 0;         // marked free in the global usage map
    // Pages nothing uses that the global usage map still marks in use. Access leaves the
    // pages of deleted tables and replaced long values like this until the file is
    // compacted, so they are counted, not faults.
    size_t unreferencedPages = 0;

    // The file was cut, replaced or written while it was checked: what looked like damage
    // may be that change, so the one fault says so instead ("... the file changed while it
    // was read: ...").
    bool changedWhileRead = false;

    bool ok() const { return faults.empty(); }
    // One line saying what was checked.
    std::string summary() const;
};

// Checks DB, stopping once MAX_FAULTS faults are found (at least one is always looked
// for). Damage is reported in the result, never thrown. Before any fault is reported, the
// file's length and identity are compared with what they were when it was opened.
CheckReport checkDatabase(const Database& db, size_t maxFaults = 1);

// The signs of damage that cost no reading of rows, for a file about to be viewed: a
// length that is not a whole number of pages; a table of the catalogue whose definition or
// usage maps cannot be read or list pages past the end; an index whose tree starts past
// the end (a file cut short). Empty when there are none; else the first, worded as a
// check's fault. Throws kIo when the file changed while it was read (or cannot be read).
std::string quickCheck(const Database& db);

// Opens PATH read-only and checks it; a file that cannot be opened gives that as its one
// fault.
CheckReport checkFile(const std::string& path, size_t maxFaults = 1);

}  // namespace jet
