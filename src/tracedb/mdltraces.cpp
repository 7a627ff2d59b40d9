// tracedb/mdltraces.cpp — the merge of the macro-trace fragments, and the reading of one
// fragment with its limits.
#include "tracedb/mdltraces.h"

#include "ado/recordset.h"
#include "applog/procedure.h"
#include "applog/runtimeerrors.h"
#include "base/error.h"
#include "run/run.h"
#include "tracedb/values.h"

#include <QHash>
#include <QXmlStreamReader>

namespace tracedb {

QDomDocument& gMacroTracesDoc() {
    static const run::Slot<QDomDocument> doc;
    return doc.get();
}

namespace {

// The run time's numbers for what a fragment can lack, so that the entries read as the
// support engineers know them.
using applog::kInvalidUseOfNull;  // no such attribute
using applog::kObjectNotSet;      // no such element

[[noreturn]] void fail(int32_t number, const QString& description) {
    throw base::Error(number, description.toStdString());
}

QString at(const QString& why, qint64 line, qint64 column) {
    return QStringLiteral("%1 (line %2, column %3)").arg(why).arg(line).arg(column);
}

// The line and column of the character at INDEX, both counted from 1.
QString atIndex(const QString& text, qsizetype index, const QString& why) {
    qint64 line = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < index && i < text.size(); ++i) {
        if (text[i] == u'\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return at(why, line, index - lineStart + 1);
}

// The index just past the first TERMINATOR at or after FROM; the end when there is none.
qsizetype skipPast(const QString& text, qsizetype from, const QString& terminator) {
    const qsizetype found = text.indexOf(terminator, from);
    return found < 0 ? text.size() : found + terminator.size();
}

// What the XML reader is never given, found in one pass over the raw text: a document type
// declaration, and an element with more attributes than kMaxElementAttributes (the reader
// compares each attribute of an element with every earlier one, and so does the document).
// Outside comments, CDATA sections and processing instructions every "<" starts a tag, and
// inside a tag every "=" outside a quoted value stands for one attribute.
std::optional<QString> refusedMarkup(const QString& text) {
    const qsizetype n = text.size();
    qsizetype i = text.indexOf(u'<');
    while (i >= 0 && i < n) {
        const QStringView rest = QStringView(text).mid(i);
        if (rest.startsWith(u"<!--")) {
            i = skipPast(text, i + 4, QStringLiteral("-->"));
        } else if (rest.startsWith(u"<![CDATA[")) {
            i = skipPast(text, i + 9, QStringLiteral("]]>"));
        } else if (rest.startsWith(u"<?")) {
            i = skipPast(text, i + 2, QStringLiteral("?>"));
        } else if (rest.startsWith(u"<!")) {
            return atIndex(text, i,
                           QStringLiteral("a document type declaration, which a macro-trace "
                                          "definition never holds"));
        } else {
            const qsizetype start = i;
            int attributes = 0;
            QChar quote;
            for (++i; i < n; ++i) {
                const QChar c = text[i];
                if (!quote.isNull()) {
                    if (c == quote)
                        quote = QChar();
                } else if (c == u'"' || c == u'\'') {
                    quote = c;
                } else if (c == u'=') {
                    ++attributes;
                } else if (c == u'>') {
                    ++i;
                    break;
                } else if (c == u'<') {
                    break;  // the tag is cut off; the reader says so
                }
            }
            if (attributes > kMaxElementAttributes)
                return atIndex(text, start,
                               QStringLiteral("an element with more than %1 attributes")
                                   .arg(kMaxElementAttributes));
        }
        i = text.indexOf(u'<', i);
    }
    return std::nullopt;
}

// Reads TEXT into ROOT, an element of DOC that is in no tree yet, in one pass: the checks of
// refusedMarkup first, then the XML reader, whose every element, attribute, text, CDATA
// section, comment and processing instruction inside the root becomes a node of DOC at
// once (text of blanks only between elements is left out, as the document's own parser
// does). On a fault ROOT is null and nothing of the text stays in DOC.
std::optional<QString> readFragment(const QString& text, QDomDocument& doc, QDomElement& root) {
    root = QDomElement();
    if (text.size() > kMaxFragmentChars)
        return at(QStringLiteral("%1 characters, more than the %2 a definition may hold")
                      .arg(text.size())
                      .arg(kMaxFragmentChars),
                  1, 1);
    if (std::optional<QString> fault = refusedMarkup(text))
        return fault;
    QXmlStreamReader reader(text);
    reader.setNamespaceProcessing(false);  // names as written, prefixes and all
    QDomElement top;
    QDomNode current;
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartElement: {
                if (++depth > kMaxFragmentDepth)
                    return at(QStringLiteral("elements nested deeper than %1 levels")
                                  .arg(kMaxFragmentDepth),
                              reader.lineNumber(), reader.columnNumber());
                QDomElement element = doc.createElement(reader.qualifiedName().toString());
                for (const QXmlStreamAttribute& attribute : reader.attributes())
                    element.setAttribute(attribute.qualifiedName().toString(),
                                         attribute.value().toString());
                if (current.isNull())
                    top = element;
                else
                    current.appendChild(element);
                current = element;
                break;
            }
            case QXmlStreamReader::EndElement:
                --depth;
                current = current.parentNode();  // null again after the root
                break;
            case QXmlStreamReader::Characters:
                if (current.isNull())
                    break;  // blanks around the root
                if (reader.isCDATA())
                    current.appendChild(doc.createCDATASection(reader.text().toString()));
                else if (!reader.isWhitespace())
                    current.appendChild(doc.createTextNode(reader.text().toString()));
                break;
            case QXmlStreamReader::Comment:
                if (!current.isNull())
                    current.appendChild(doc.createComment(reader.text().toString()));
                break;
            case QXmlStreamReader::ProcessingInstruction:
                if (!current.isNull())
                    current.appendChild(doc.createProcessingInstruction(
                        reader.processingInstructionTarget().toString(),
                        reader.processingInstructionData().toString()));
                break;
            default:
                break;
        }
    }
    if (reader.hasError())
        return at(reader.errorString(), reader.lineNumber(), reader.columnNumber());
    root = top;
    return std::nullopt;
}

}  // namespace

std::optional<QString> parseMacroTraceFragment(const QString& text, QDomDocument& doc) {
    doc.clear();
    QDomElement root;
    std::optional<QString> fault = readFragment(text, doc, root);
    if (!fault)
        doc.appendChild(root);
    return fault;
}

void initMacroTraces(ado::Recordset& rows) {
    applog::Procedure proc(QStringLiteral("[mdlTraces]initMacroTraces"), applog::Form::Uncounted,
                           applog::Trace::Yes);
    proc.step([] {
        gMacroTracesDoc() = QDomDocument();
        gMacroTracesDoc().appendChild(
            gMacroTracesDoc().createElement(QStringLiteral("HYBRIDTRACES")));
    });
    QDomElement merged = gMacroTracesDoc().documentElement();
    // The merged groups by name, so that each row finds its group at once: the first GA of
    // a name is the only one the document ever holds.
    QHash<QString, QDomElement> groups;

    bool more = false;
    proc.step([&] {
        more = rows.recordCount() > 0;
        if (more)
            rows.moveFirst();
    });
    while (more && !rows.eof()) {
        // Each row is read straight into the merged document, as an element in no tree yet:
        // a row that is not well-formed leaves nothing, and a row of a known group gives
        // its first macro trace to the group and drops the rest.
        QDomElement root;
        QDomElement ga;
        QString name;
        bool named = false;
        QDomElement trace;
        proc.step([&] {
            if (const auto fault =
                    readFragment(valueText(rows.field("Data")), gMacroTracesDoc(), root))
                fail(
                    kObjectNotSet,
                    QStringLiteral("The macro-trace definition is not well-formed XML: ") + *fault);
        });
        proc.step([&] {
            if (root.isNull() || root.tagName() != QStringLiteral("GA"))
                fail(kObjectNotSet, QStringLiteral("The macro-trace definition has no GA root"));
            ga = root;
            if (!ga.hasAttribute(QStringLiteral("NAME")))
                fail(kInvalidUseOfNull, QStringLiteral("The GA of a macro-trace definition has "
                                                       "no NAME"));
            name = ga.attribute(QStringLiteral("NAME"));
            named = true;
        });
        proc.step([&] {
            trace = ga.firstChildElement(QStringLiteral("TRACE"));
            if (trace.isNull())
                fail(kObjectNotSet,
                     QStringLiteral("The macro-trace group %1 has no TRACE").arg(name));
            if (!trace.hasAttribute(QStringLiteral("NAME")))
                fail(kInvalidUseOfNull,
                     QStringLiteral("A TRACE of the macro-trace group %1 has no NAME").arg(name));
        });
        proc.step([&] {
            if (!named)
                return;
            const auto existing = groups.constFind(name);
            if (existing == groups.constEnd()) {
                groups.insert(name, merged.appendChild(ga).toElement());
                return;
            }
            // A later row of a known group adds its first macro trace only.
            if (trace.isNull())
                fail(kObjectNotSet,
                     QStringLiteral("The macro-trace group %1 has no TRACE to add").arg(name));
            QDomElement group = existing.value();
            group.appendChild(trace);
        });
        bool moved = false;
        proc.step([&] {
            rows.moveNext();
            moved = true;
        });
        if (!moved)
            break;
    }
}

}  // namespace tracedb
