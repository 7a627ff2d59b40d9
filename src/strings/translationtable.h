// The translation table beside the program (VantorDiagnosticViewer_CODE.qm, Qt's compiled
// translation format), checked before Qt's translator is given it: Qt reads such a table
// in place and trusts its offsets, so that a damaged or hostile file would make a look-up
// read outside it. A table is accepted only when every structure a look-up can reach lies
// inside the file.
//
// The format: a 16-byte magic number, then blocks of a tag byte, a 32-bit big-endian
// length and that many bytes. The blocks a look-up reads:
//   0x42 hashes    8-byte entries: the hash of a source text and context, and the offset
//                  of its message in the messages block
//   0x69 messages  records of tagged fields, each ending with the tag 1; the fields 3
//                  (translation, UTF-16), 6 (source text), 7 (context), 8 (comment) and the
//                  older 2 and 4 carry a 32-bit length and that many bytes, 5 four bytes
//   0x2f contexts  a 16-bit table size n, n 16-bit offsets (in 16-bit units after the
//                  table, 0 for none), and lists of length-prefixed names ending with 0
//   0x88 numerus rules, 0xa7 language: read with their own bounds
//   0x96 dependencies: other tables to load by name; a table of ours has none, and one
//                  that names files is refused rather than followed
#pragma once

#include <QByteArray>
#include <QString>

namespace localize {

// Whether DATA is a translation table whose every block, hash entry, message and context
// list lies inside it; else false, with the first fault in *why when why is given.
bool translationTableIsSound(const QByteArray& data, QString* why = nullptr);

}  // namespace localize
