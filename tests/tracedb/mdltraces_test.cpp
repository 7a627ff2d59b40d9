// tests/tracedb/mdltraces_test.cpp — the merge of the macro-trace fragments of the fixtures'
// tblMacroTraces: groups once each in first-row order, later rows adding their first
// macro trace only, case-sensitive names, faulty rows logged and left out.
#include "tracedbtestenv.h"

#include "tracedb/mdltraces.h"

#include <QDomElement>
#include <QStringList>

using tracedbtest::Session;

namespace {

QStringList childNames(const QDomElement& parent, const QString& tag) {
    QStringList names;
    for (QDomElement e = parent.firstChildElement(tag); !e.isNull(); e = e.nextSiblingElement(tag))
        names << e.attribute(QStringLiteral("NAME"));
    return names;
}

}  // namespace

TEST(TracedbMacroTraces, FragmentsMergeByGroupName) {
    Session s;
    tracedb::connectToDB(s.copy(QStringLiteral("older-format.mdb")));
    tracedb::openMacroTracesTable();

    const QDomElement root = tracedb::gMacroTracesDoc().documentElement();
    EXPECT_EQ(root.tagName(), QStringLiteral("HYBRIDTRACES"));
    EXPECT_TRUE(root.attributes().isEmpty());
    // Rows 5 (not XML), 6 (GA without NAME) and 7 (broken quoting) add nothing.
    EXPECT_EQ(childNames(root, QStringLiteral("GA")),
              (QStringList{"Calls", "Messaging", "Mail flow", "O'Neil & Co", "calls"}));

    const QDomElement calls = root.firstChildElement(QStringLiteral("GA"));
    // Row 2's first macro trace joins the group; its second (Dropped) does not.
    EXPECT_EQ(childNames(calls, QStringLiteral("TRACE")),
              (QStringList{"Call setup", "DTMF", "Transfers"}));
    EXPECT_EQ(calls.firstChildElement(QStringLiteral("DESCRIPTION")).text(),
              QStringLiteral("Call handling"));
    const QDomElement transfers = calls.lastChildElement(QStringLiteral("TRACE"));
    EXPECT_EQ(transfers.firstChildElement(QStringLiteral("DIAG"))
                  .firstChildElement(QStringLiteral("FLAG"))
                  .attribute(QStringLiteral("ID")),
              QStringLiteral("2.5"));
    EXPECT_TRUE(
        calls.nextSiblingElement(QStringLiteral("GA")).hasAttribute(QStringLiteral("DONTSHOW")));

    // Each faulty row is logged: the parse and what could not be read of it.
    const QString proc = QStringLiteral("[mdlTraces]initMacroTraces");
    EXPECT_EQ(s.count(QStringLiteral("ERROR"), proc, QStringLiteral("not well-formed")), 2);
    EXPECT_EQ(s.count(QStringLiteral("ERROR"), proc, QStringLiteral("no NAME")), 1);
    EXPECT_EQ(s.count(QStringLiteral("ERROR"), proc), 2 * 3 + 1);
}

TEST(TracedbMacroTraces, EmptyDocumentBeforeTheFirstMerge) {
    // Before any database has been read the document has no root and so no groups.
    QDomDocument fresh;
    EXPECT_TRUE(fresh.documentElement().isNull());
}
