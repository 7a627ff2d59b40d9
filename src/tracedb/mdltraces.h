// tracedb/mdltraces.h — the macro-trace definitions of the open database: every row of
// tblMacroTraces holds in Data one XML fragment describing one group, and initMacroTraces
// merges them into gMacroTracesDoc, in which each group occurs once. The macro-trace
// picker reads nothing but this document.
//
// Fragment: root GA (NAME required; DONTSHOW present = hidden group) with an optional
// DESCRIPTION and TRACE elements (NAME), each with a DESCRIPTION and DIAG elements (GROUP,
// a component name) holding FLAG elements (ID, a trace level). Other elements and
// attributes are carried along.
//
// Merged document: root HYBRIDTRACES; one GA per distinct NAME (exact comparison), in the
// order of the first row naming it, as that row wrote it; every later row of the same
// group adds only its first TRACE, at the end. Rows that are not well-formed, or whose root
// is not a named GA, add nothing; each fault is logged.
#pragma once

#include <QDomDocument>

namespace ado {
class Recordset;
}

namespace tracedb {

// The merged definitions; an empty document (no root, no groups) before the first merge.
QDomDocument& gMacroTracesDoc();

// Replaces gMacroTracesDoc with the merge of the rows of ROWS (an open recordset over
// tblMacroTraces; only Data is read). Leaves ROWS after its last row.
void initMacroTraces(ado::Recordset& rows);

}  // namespace tracedb
