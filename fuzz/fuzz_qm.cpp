// fuzz_qm.cpp — a translation table from outside (VantorDiagnosticViewer_CODE.qm beside the
// program): every input is checked as the language switch checks a table, and one that
// passes is loaded into Qt's translator and asked for texts of the windows' contexts,
// plain and with a plural count. A damaged table must be refused by the check; one that
// passes must answer every look-up without reading outside itself.
#include "strings/translationtable.h"

#include <QByteArray>
#include <QString>
#include <QTranslator>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The translator reads the table in place: a copy of its own that outlives it.
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (!localize::translationTableIsSound(bytes))
        return 0;
    QTranslator translator;
    if (!translator.load(reinterpret_cast<const uchar*>(bytes.constData()),
                         static_cast<int>(bytes.size())))
        return 0;
    qsizetype found = 0;
    for (const char* context : {"frmMain", "FilterBar", "GridPage", "Bookmarks", ""})
        for (const char* source : {"&View", "Filter rows by text", "%1 of %2 rows", ""}) {
            found += translator.translate(context, source).size();
            found += translator.translate(context, source, nullptr, 3).size();
        }
    found += translator.language().size() + translator.filePath().size();
    return found < 0 ? 1 : 0;
}
