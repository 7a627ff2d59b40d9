// tests/support/tracesql.h — the statement texts the program sends to a trace database,
// exactly as it sends them, for the tests of the layers below the program (they cannot link
// tracedb, which holds the program's own copies; tracedb's tests check the two agree).
#pragma once

#include <string>
#include <vector>

namespace tracesql {

// The upgrade of an older trace database, in the order the program runs it.
inline const std::vector<std::string> kUpgradeStatements = {
    "ALTER Table tblTraces ADD COLUMN Highlight YesNo",
    "ALTER Table tblTraces ADD COLUMN jolIndex TEXT(160)",
    "ALTER Table tblTraces ADD COLUMN NotePresent YesNo",
    "ALTER Table tblTraces ADD COLUMN Notes Text(255)",
    "UPDATE tblTraces SET jolIndex = [Component] & '_' & [Process] & '_' & [TraceLevel] & '_' & "
    "[Source]",
    "CREATE INDEX jolIndex ON tblTraces (jolIndex)",
    "CREATE Table tblUniqueFilters ( Component Text(50), Process Text(50), TraceLevel Integer, "
    "Source Text(50), jolIndex Text(160) )",
    "INSERT INTO tblUniqueFilters ( Component, Process, TraceLevel, Source, jolIndex) "
    "SELECT tblTraces.Component, tblTraces.Process, tblTraces.TraceLevel, tblTraces.Source, "
    "tblTraces.jolIndex From tblTraces GROUP BY tblTraces.Component, tblTraces.Process, "
    "tblTraces.TraceLevel, tblTraces.Source, tblTraces.jolIndex",
};

inline const std::string kCatalogueQuery =
    "SELECT Process, Source, Component, TraceLevel, jolIndex From tblUniqueFilters ORDER BY "
    "Component, TraceLevel";
// The trace queries end in a blank: the program appends its filter's WHERE clause.
inline const std::string kFullTraceQuery =
    "SELECT tblTraces.Date, tblTraces.Process, tblTraces.Source, tblTraces.TraceNumber, "
    "tblTraces.Component, tblTraces.TraceLevel, tblTraces.Port, tblTraces.CallId, "
    "tblTraces.Trace  FROM tblTraces ";
inline const std::string kShortTraceQuery =
    "SELECT tblTraces.Date, tblTraces.Process, tblTraces.Source, tblTraces.TraceNumber, "
    "tblTraces.Component, tblTraces.TraceLevel, tblTraces.Trace  FROM tblTraces ";

}  // namespace tracesql
