// fuzz_macrotraces.cpp — the macro-trace definitions from outside: every input is read as
// one row's fragment (parseMacroTraceFragment) by the quick reading and by the XML reader
// alone, which must give the same document or the same fault (the process aborts when they
// do not); then it is split at form feeds (a character XML does not allow) into the Data
// values of tblMacroTraces rows, which initMacroTraces merges into the macro-trace document
// as it does for an opened database; the merged document is then walked the way the picker
// reads it. Logged failures are the expected answer to a faulty fragment.
#include "ado/recordset.h"
#include "applog/classlog.h"
#include "logtestenv.h"
#include "tracedb/mdltraces.h"

#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// The log the procedures write to, in a folder of the fuzzer's own (the log tests'
// surroundings), started afresh now and then so that a long run does not fill the disk.
void freshLog() {
    static const applogtest::LogTestEnv env;
    auto previous = applog::installLog(env.make());
    if (previous)
        QFile::remove(previous->strLogFile());
}

size_t walk(const tracedb::MacroElement& element, int depth) {
    size_t seen = 1;
    if (depth > 8)
        return seen;
    for (tracedb::MacroElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement())
        seen += walk(child, depth + 1) + static_cast<size_t>(child.attribute(u"NAME").size());
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int runs = 0;
    if (runs++ % 5000 == 0)
        freshLog();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The reading of one row's fragment on its own, then the merge of the rows.
    const QString text = QString::fromUtf8(bytes);
    tracedb::MacroTracesDoc quick;
    tracedb::MacroTracesDoc reader;
    const auto quickFault = tracedb::parseMacroTraceFragment(text, quick);
    const auto readerFault =
        tracedb::parseMacroTraceFragment(text, reader, tracedb::FragmentReading::Reader);
    if (quickFault != readerFault || quick.toString() != reader.toString()) {
        std::fprintf(stderr, "the quick reading and the XML reader disagree:\n%s\n%s\n",
                     qPrintable(quickFault.value_or(quick.toString())),
                     qPrintable(readerFault.value_or(reader.toString())));
        std::abort();
    }
    jetsql::RowBatch rows;
    rows.columns.resize(1);
    for (const QByteArray& fragment : bytes.split('\f')) {
        rows.columns[0].push_back(jet::Value(fragment.toStdString()));
        ++rows.rowCount;
    }
    ado::Recordset recordset;
    recordset.openRows({{"Data", jet::ColumnType::Memo, 0, {}}}, rows);
    tracedb::initMacroTraces(recordset);
    return walk(tracedb::gMacroTracesDoc().documentElement(), 0) == SIZE_MAX ? 1 : 0;
}
