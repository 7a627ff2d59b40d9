// tests/tracedb/macrotracesdoc_test.cpp — the element tree of the macro-trace definitions: a
// copied element keeps all it holds, and a handle on a document whose content was replaced
// reads as null instead of reading the new content (or past it).
#include "tracedb/macrotracesdoc.h"
#include "tracedb/mdltraces.h"

#include <gtest/gtest.h>

TEST(MacroTracesDoc, CopiesKeepEverythingAndOldHandlesReadAsNull) {
    tracedb::MacroTracesDoc row;
    ASSERT_FALSE(tracedb::parseMacroTraceFragment(
        QStringLiteral("<GA NAME='G' B='a&quot;&#13;'><TRACE NAME='T'><DESCRIPTION>one <b>two"
                       "</b><![CDATA[ <three> ]]></DESCRIPTION><DIAG GROUP='c'/></TRACE></GA>"),
        row));
    tracedb::MacroTracesDoc merged;
    merged.startElement(u"HYBRIDTRACES");
    merged.endElement();
    const tracedb::MacroElement trace = row.documentElement().firstChildElement(u"TRACE");
    const tracedb::MacroElement ga =
        merged.appendCopy(row.documentElement(), merged.documentElement());
    const tracedb::MacroElement second = merged.appendCopy(trace, ga);
    EXPECT_EQ(merged.toString(),
              QStringLiteral("<HYBRIDTRACES><GA NAME=\"G\" B=\"a&quot;&#xd;\"><TRACE NAME=\"T\">"
                             "<DESCRIPTION>one <b>two</b> &lt;three&gt; </DESCRIPTION>"
                             "<DIAG GROUP=\"c\"/></TRACE><TRACE NAME=\"T\"><DESCRIPTION>one <b>two"
                             "</b> &lt;three&gt; </DESCRIPTION><DIAG GROUP=\"c\"/></TRACE></GA>"
                             "</HYBRIDTRACES>"));
    EXPECT_EQ(second.firstChildElement(u"DESCRIPTION").text(), QStringLiteral("one two <three> "));
    EXPECT_EQ(ga.lastChildElement(u"TRACE"), second);
    EXPECT_EQ(ga.attribute(u"B"), QStringLiteral("a\"\r"));

    // The next row read into the same scratch document, and a fresh merge.
    ASSERT_FALSE(tracedb::parseMacroTraceFragment(QStringLiteral("<GA NAME='H'/>"), row));
    merged = tracedb::MacroTracesDoc();
    for (const tracedb::MacroElement& old : {trace, ga, second}) {
        EXPECT_TRUE(old.isNull());
        EXPECT_TRUE(old.firstChildElement().isNull());
        EXPECT_EQ(old.attribute(u"NAME"), QString());
        EXPECT_EQ(old.text(), QString());
    }
}
