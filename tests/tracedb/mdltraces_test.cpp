// tests/tracedb/mdltraces_test.cpp — the merge of the macro-trace fragments of the fixtures'
// tblMacroTraces: groups once each in first-row order, later rows adding their first
// macro trace only, case-sensitive names, faulty rows logged and left out.
#include "tracedbtestenv.h"

#include "ado/recordset.h"
#include "jetsql/select.h"
#include "tracedb/mdltraces.h"

#include <QDomDocument>
#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>

using tracedbtest::Session;

namespace {

QStringList childNames(const tracedb::MacroElement& parent, const QString& tag) {
    QStringList names;
    for (tracedb::MacroElement e = parent.firstChildElement(tag); !e.isNull();
         e = e.nextSiblingElement(tag))
        names << e.attribute(QStringLiteral("NAME"));
    return names;
}

}  // namespace

TEST(TracedbMacroTraces, FragmentsMergeByGroupName) {
    Session s;
    tracedb::connectToDB(s.copy(QStringLiteral("older-format.mdb")));
    tracedb::openMacroTracesTable();

    const tracedb::MacroElement root = tracedb::gMacroTracesDoc().documentElement();
    EXPECT_EQ(root.tagName(), QStringLiteral("HYBRIDTRACES"));
    EXPECT_EQ(root.attributeCount(), 0);
    // Rows 5 (not XML), 6 (GA without NAME) and 7 (broken quoting) add nothing.
    EXPECT_EQ(childNames(root, QStringLiteral("GA")),
              (QStringList{"Calls", "Messaging", "Mail flow", "O'Neil & Co", "calls"}));

    const tracedb::MacroElement calls = root.firstChildElement(QStringLiteral("GA"));
    // Row 2's first macro trace joins the group; its second (Dropped) does not.
    EXPECT_EQ(childNames(calls, QStringLiteral("TRACE")),
              (QStringList{"Call setup", "DTMF", "Transfers"}));
    EXPECT_EQ(calls.firstChildElement(QStringLiteral("DESCRIPTION")).text(),
              QStringLiteral("Call handling"));
    const tracedb::MacroElement transfers = calls.lastChildElement(QStringLiteral("TRACE"));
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
    tracedb::MacroTracesDoc fresh;
    EXPECT_TRUE(fresh.documentElement().isNull());
    EXPECT_TRUE(fresh.documentElement().firstChildElement(QStringLiteral("GA")).isNull());
}

namespace {

const QString kInit = QStringLiteral("[mdlTraces]initMacroTraces");

// Merges rows whose Data are FRAGMENTS, in order, from a recordset held in memory.
void mergeRows(const QStringList& fragments) {
    jetsql::RowBatch batch;
    batch.columns.resize(1);
    for (const QString& fragment : fragments)
        batch.columns[0].push_back(fragment.toStdString());
    batch.rowCount = static_cast<size_t>(fragments.size());
    ado::Recordset rows;
    rows.openRows({{"Data", jet::ColumnType::Memo, 0, {}}}, batch);
    tracedb::initMacroTraces(rows);
}

const QString kCalls = QStringLiteral(
    "<GA NAME=\"Calls\"><TRACE NAME=\"Setup\"><DESCRIPTION>s</DESCRIPTION>"
    "<DIAG GROUP=\"CompA\"><FLAG ID=\"1\"/></DIAG></TRACE></GA>");
const QString kAfter = QStringLiteral(
    "<GA NAME=\"After\"><TRACE NAME=\"Late\"><DESCRIPTION>l</DESCRIPTION></TRACE></GA>");

QString repeated(const QString& piece, int times) {
    QString text;
    text.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// A fragment of group Calls with a macro trace Z whose DESCRIPTION holds INNER.
QString callsWith(const QString& inner) {
    return QStringLiteral("<GA NAME=\"Calls\"><TRACE NAME=\"Z\"><DESCRIPTION>") + inner +
           QStringLiteral("</DESCRIPTION></TRACE></GA>");
}

// GA, TRACE and DESCRIPTION, and LEVELS more inside.
QString nested(int levels) {
    return callsWith(repeated(QStringLiteral("<a>"), levels) +
                     repeated(QStringLiteral("</a>"), levels));
}

QString withAttributes(int count) {
    QString attributes;
    for (int i = 0; i < count; ++i)
        attributes += QStringLiteral(" a%1=\"\"").arg(i);
    return callsWith(QStringLiteral("<x") + attributes + QStringLiteral("/>"));
}

}  // namespace

// Each hostile row stands between two good ones: the merge must come out exactly as if it
// were not there, with the row's parse failure logged once, and at once (the deep and
// wide cases took minutes before they were refused up front).
TEST(TracedbMacroTraces, RowThatIsNotWellFormedOrPastTheLimitsContributesNothing) {
    const QString bomb = QStringLiteral(
        "<!DOCTYPE GA [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;"
        "&c;\">]><GA NAME=\"Calls\"><TRACE NAME=\"Z\"><DESCRIPTION>&d;&d;&d;&d;&d;&d;&d;&d;"
        "</DESCRIPTION></TRACE></GA>");
    const struct {
        const char* kind;
        QString data;
    } cases[] = {
        {"unbalanced tags", QStringLiteral("<GA NAME=\"Calls\"><TRACE NAME=\"Z\"><DESCRIPTION>d"
                                           "</TRACE></GA>")},
        {"two root elements", kCalls + QStringLiteral("<GA NAME=\"Evil\"/>")},
        {"cut off mid-way", callsWith(QStringLiteral("z")).left(60)},
        {"entity bomb", bomb},
        {"one large entity used many times", QStringLiteral("<!DOCTYPE GA [<!ENTITY e \"") +
                                                 QString(4000, u'x') + QStringLiteral("\">]>") +
                                                 callsWith(repeated(QStringLiteral("&e;"), 20000))},
        {"external entity", QStringLiteral("<!DOCTYPE GA [<!ENTITY e SYSTEM \"/etc/passwd\">]>") +
                                callsWith(QStringLiteral("&e;"))},
        {"default attributes from a DTD",
         QStringLiteral("<!DOCTYPE GA [<!ATTLIST TRACE NAME CDATA \"Z\">]>") + kCalls},
        {"undeclared entity", callsWith(QStringLiteral("&evil;"))},
        {"33 levels, one past the limit", nested(tracedb::kMaxFragmentDepth - 2)},
        {"100,000 levels", nested(100'000)},
        {"257 attributes on one element", withAttributes(tracedb::kMaxElementAttributes + 1)},
        {"100,000 attributes on one element", withAttributes(100'000)},
        {"one character past the size limit",
         callsWith(QString(tracedb::kMaxFragmentChars - callsWith({}).size() + 1, u'x'))},
        {"control character", callsWith(QStringLiteral("a\x01z"))},
        {"control character reference", callsWith(QStringLiteral("a&#1;z"))},
        {"NUL", callsWith(QStringLiteral("a") + QChar(u'\0') + QStringLiteral("z"))},
        {"not XML", QStringLiteral("Calls: Setup")},
        {"empty", QString()},
    };
    tracedbtest::Session s;
    mergeRows({kCalls, kAfter});
    const QString clean = tracedb::gMacroTracesDoc().toString();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const int before =
            s.count(QStringLiteral("ERROR"), kInit, QStringLiteral("not well-formed"));
        mergeRows({kCalls, c.data, kAfter});
        EXPECT_EQ(tracedb::gMacroTracesDoc().toString(), clean);
        EXPECT_EQ(s.count(QStringLiteral("ERROR"), kInit, QStringLiteral("not well-formed")),
                  before + 1);
    }
}

// The limits refuse only what no definition holds: fragments at them, and markup-like
// text inside comments and CDATA sections, still read.
TEST(TracedbMacroTraces, FragmentsAtTheLimitsStillRead) {
    const struct {
        const char* kind;
        QString data;
    } cases[] = {
        {"32 levels", nested(tracedb::kMaxFragmentDepth - 3)},
        {"256 attributes on one element", withAttributes(tracedb::kMaxElementAttributes)},
        {"exactly the size limit",
         callsWith(QString(tracedb::kMaxFragmentChars - callsWith({}).size(), u'x'))},
        {"markup in a comment and a CDATA section",
         callsWith(QStringLiteral("<!-- <!DOCTYPE x> a=1 b=2 --><![CDATA[<!ENTITY e \"=\">]]>"))},
        {"predefined entities and character references",
         callsWith(QStringLiteral("&lt;&amp;&quot;&apos;&gt;&#13;&#10;&#x41;"))},
        {"declaration and processing instruction",
         QStringLiteral("<?xml version=\"1.0\"?><?qaz a=\"1\" b=\"2\"?>") + callsWith({})},
    };
    tracedbtest::Session s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        mergeRows({c.data});
        const tracedb::MacroElement ga =
            tracedb::gMacroTracesDoc().documentElement().firstChildElement(QStringLiteral("GA"));
        EXPECT_EQ(ga.attribute(QStringLiteral("NAME")), QStringLiteral("Calls"));
        EXPECT_EQ(childNames(ga, QStringLiteral("TRACE")), QStringList{QStringLiteral("Z")});
    }
    EXPECT_EQ(s.count(QStringLiteral("ERROR"), kInit), 0);
}

// A name from the database that holds a line break cannot write a line of its own into the
// log: the entry that names it stays one line.
TEST(TracedbMacroTraces, ANameWithALineBreakCannotForgeALogEntry) {
    tracedbtest::Session s;
    mergeRows({QStringLiteral("<GA NAME=\"G&#13;&#10;12:00:00    Info:(fake) injected\"/>")});
    QFile log(applog::gLog().strLogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    for (const QByteArray& line : lines)
        EXPECT_FALSE(line.startsWith("12:00:00    Info:(fake)")) << line.toStdString();
    EXPECT_EQ(s.count(QStringLiteral("ERROR"), kInit,
                      QStringLiteral("group G\\r\\n12:00:00    Info:(fake) injected has no TRACE")),
              1);
}

namespace {

// What a definition's reader must agree on with the XML document parser: elements with
// their attributes (sorted, as the document holds them unordered) and the character data
// between them, joined; comments and processing instructions left out.
QString escapedText(QString text) {
    return text.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;"));
}
QString startTag(const QString& name, QStringList attributes) {
    attributes.sort();
    return u'<' + name + (attributes.isEmpty() ? QString() : u' ' + attributes.join(u' ')) + u'>';
}
QString attributeText(const QString& name, const QString& value) {
    return name + QStringLiteral("=\"") +
           escapedText(value).replace(u'"', QStringLiteral("&quot;")) + u'"';
}

QString canonical(const QDomElement& element) {
    QStringList attributes;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); ++i)
        attributes << attributeText(map.item(i).nodeName(), map.item(i).nodeValue());
    QString out = startTag(element.tagName(), attributes);
    for (QDomNode n = element.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement())
            out += canonical(n.toElement());
        else if (n.isText())  // CDATA sections too
            out += escapedText(n.nodeValue());
    }
    return out + QStringLiteral("</") + element.tagName() + u'>';
}

// The same of a document's text, read by the XML reader (which keeps every piece of text).
QString canonical(const QString& xml) {
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(false);
    QString out;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartElement: {
                QStringList attributes;
                for (const QXmlStreamAttribute& a : reader.attributes())
                    attributes << attributeText(a.qualifiedName().toString(), a.value().toString());
                out += startTag(reader.qualifiedName().toString(), attributes);
                break;
            }
            case QXmlStreamReader::EndElement:
                out += QStringLiteral("</") + reader.qualifiedName().toString() + u'>';
                break;
            case QXmlStreamReader::Characters:
                out += escapedText(reader.text().toString());
                break;
            default:
                break;
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return out;
}

}  // namespace

// The definitions are read by a reader of our own, quick for plain fragments and the XML
// reader for the rest; each must take exactly the fragments the XML document parser takes
// (where the limits do not apply) and build the same tree from them. A seeded mutation of
// real fragments (cut, doubled, swapped and replaced characters) gives the cases.
TEST(TracedbMacroTraces, ReaderAgreesWithTheDocumentParserOnMutatedFragments) {
    const QStringList seeds = {
        kCalls,
        kAfter,
        QStringLiteral("<?xml version=\"1.0\"?>\n<GA NAME=\"O'Neil &amp; Co\" DONTSHOW=\"\">\n"
                       "  <DESCRIPTION> a &lt;b&gt; </DESCRIPTION>\n  <!-- note -->\n"
                       "  <TRACE NAME='x'><DESCRIPTION><![CDATA[<raw> & ]]></DESCRIPTION>"
                       "<DIAG GROUP=\"c\"><FLAG ID=\"2.5\"/><?pi data?></DIAG></TRACE>\n</GA>\n"),
        QStringLiteral("<a:GA xmlns:a=\"u\" a:NAME=\"n\"><a:TRACE NAME=\"t\">x&#x41;y</a:TRACE>"
                       "</a:GA>"),
        QStringLiteral("\n<GA NAME='Z\u00fcrich &amp; \u4e2d' X=\"a&lt;b&gt;\" >\n <TRACE "
                       "NAME=\"t\" ><DESCRIPTION>x &gt; y &apos;z&quot; ]] \u00e9</DESCRIPTION>"
                       "<DIAG GROUP=\"g\"><FLAG ID=\"1\" /></DIAG></TRACE>\t</GA > "),
        QStringLiteral("<GA NAME=\"P\">\r\n  <TRACE\r\nNAME=\"t\">\r\n    <DESCRIPTION>d e"
                       "</DESCRIPTION>\r\n  </TRACE>\r\n</GA>\r\n"),
    };
    const QString alphabet = QStringLiteral("<>/=\"'&;!-[]? aG\n\r\t#x\u00e9:");
    quint32 state = 20261218;
    const auto next = [&state](quint32 bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    int accepted = 0;
    for (int i = 0; i < 6000; ++i) {
        QString text = seeds[static_cast<qsizetype>(next(static_cast<quint32>(seeds.size())))];
        for (quint32 m = 0, n = 1 + next(3); m < n && !text.isEmpty(); ++m) {
            const auto at = static_cast<qsizetype>(next(static_cast<quint32>(text.size())));
            switch (next(4)) {
                case 0:
                    text.remove(at, 1 + next(4));
                    break;
                case 1:
                    text.insert(at, text.mid(at, 1 + next(6)));
                    break;
                case 2:
                    text[at] = alphabet[static_cast<qsizetype>(
                        next(static_cast<quint32>(alphabet.size())))];
                    break;
                default:
                    text.truncate(at);
                    break;
            }
        }
        SCOPED_TRACE(text.toStdString());
        tracedb::MacroTracesDoc quick;
        const std::optional<QString> quickFault = tracedb::parseMacroTraceFragment(text, quick);
        tracedb::MacroTracesDoc reader;
        const std::optional<QString> readerFault =
            tracedb::parseMacroTraceFragment(text, reader, tracedb::FragmentReading::Reader);
        // The same document, or the same fault in the XML reader's words.
        ASSERT_EQ(quickFault, readerFault);
        ASSERT_EQ(quick.toString(), reader.toString());
        QDomDocument reference;
        ASSERT_EQ(!quickFault.has_value(), static_cast<bool>(reference.setContent(text)));
        if (!quickFault) {
            ++accepted;
            EXPECT_EQ(quick.documentElement().text(), reference.documentElement().text());
            EXPECT_EQ(canonical(quick.toString()), canonical(reference.documentElement()));
        }
    }
    EXPECT_GT(accepted, 300);  // the mutations leave enough fragments well-formed
}
