// viewer/noticewording.h — the user's words for what the trace database tells (a file that
// cannot be opened, is read-only, locked, damaged or changed on disk, traces that could not
// be read or loaded): one whole sentence per kind, so that each language can order its
// words, with the file, the engine's findings and the counts put in.
#pragma once

#include "tracedb/notice.h"

#include <QString>

namespace viewer {

// NOTICE in the language of the program's translations.
QString noticeText(const tracedb::Notice& notice);

}  // namespace viewer
