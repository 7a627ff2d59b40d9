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
//
// The fragments come from whoever wrote the file, so a fragment is first read through
// against fixed limits before any document is built from it: at most kMaxFragmentChars
// characters, elements nested at most kMaxFragmentDepth deep (a real definition nests four:
// GA, TRACE, DIAG, FLAG), at most kMaxElementAttributes attributes on one element, and no
// document type declaration (entity declarations and default attributes come only with
// one, and a definition has no use for them; the five predefined entities and character
// references still read). A fragment past them is refused as one that is not well-formed,
// so that reading the whole table stays linear in its size.
//
// Two readings of a fragment give the same document: a quick one for the plain fragments a
// collection tool writes (elements, attributes, text, the five predefined entities, ASCII
// names) that leaves everything else — and anything it is not sure of — to the second, the
// XML reader. Only the XML reader refuses a fragment, so every fault is told in its words.
#pragma once

#include "tracedb/macrotracesdoc.h"

#include <QString>

#include <optional>

namespace ado {
class Recordset;
}

namespace tracedb {

inline constexpr qsizetype kMaxFragmentChars = 1'000'000;
inline constexpr int kMaxFragmentDepth = 32;
inline constexpr int kMaxElementAttributes = 256;

// The merged definitions; an empty document (no root, no groups) before the first merge.
MacroTracesDoc& gMacroTracesDoc();

// Quick: the quick reading where it serves, else the XML reader; Reader: the XML reader only
// (for checking that the two agree).
enum class FragmentReading { Quick, Reader };

// Reads TEXT, one row's fragment, into DOC (replacing what it held). When TEXT is not
// well-formed XML or lies past the limits above, DOC is left empty and the answer is why,
// with the line and column where the reading stopped.
std::optional<QString> parseMacroTraceFragment(const QString& text, MacroTracesDoc& doc,
                                               FragmentReading how = FragmentReading::Quick);

// Replaces gMacroTracesDoc with the merge of the rows of ROWS (an open recordset over
// tblMacroTraces; only Data is read). Leaves ROWS after its last row.
void initMacroTraces(ado::Recordset& rows);

}  // namespace tracedb
