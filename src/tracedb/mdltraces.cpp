// tracedb/mdltraces.cpp — the merge of the macro-trace fragments, and the checks a fragment
// passes before it is parsed.
#include "tracedb/mdltraces.h"

#include "ado/recordset.h"
#include "applog/procedure.h"
#include "applog/runtimeerrors.h"
#include "jet/error.h"
#include "tracedb/values.h"

#include <QHash>
#include <QXmlStreamReader>

namespace tracedb {

QDomDocument gMacroTracesDoc;

namespace {

// The run time's numbers for what a fragment can lack, so that the entries read as the
// support engineers know them.
using applog::kInvalidUseOfNull;  // no such attribute
using applog::kObjectNotSet;      // no such element

[[noreturn]] void fail(int32_t number, const QString& description) {
    throw jet::Error(number, description.toStdString());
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

// Reads the text once as XML: whether it is well-formed, and how deep its elements nest.
std::optional<QString> readingFault(const QString& text) {
    QXmlStreamReader reader(text);
    reader.setNamespaceProcessing(false);  // as the document reads it
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > kMaxFragmentDepth)
            return at(
                QStringLiteral("elements nested deeper than %1 levels").arg(kMaxFragmentDepth),
                reader.lineNumber(), reader.columnNumber());
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    if (reader.hasError())
        return at(reader.errorString(), reader.lineNumber(), reader.columnNumber());
    return std::nullopt;
}

}  // namespace

std::optional<QString> parseMacroTraceFragment(const QString& text, QDomDocument& doc) {
    doc.clear();
    if (text.size() > kMaxFragmentChars)
        return at(QStringLiteral("%1 characters, more than the %2 a definition may hold")
                      .arg(text.size())
                      .arg(kMaxFragmentChars),
                  1, 1);
    std::optional<QString> fault = refusedMarkup(text);
    if (!fault)
        fault = readingFault(text);
    if (fault)
        return fault;
    QString message;
    int line = 0;
    int column = 0;
    if (!doc.setContent(text, &message, &line, &column)) {
        // What the document's parser keeps of a text it refuses is never used.
        doc.clear();
        return at(message, line, column);
    }
    return std::nullopt;
}

void initMacroTraces(ado::Recordset& rows) {
    applog::Procedure proc(QStringLiteral("[mdlTraces]initMacroTraces"), applog::Form::Uncounted,
                           applog::Trace::Yes);
    proc.step([] {
        gMacroTracesDoc = QDomDocument();
        gMacroTracesDoc.appendChild(gMacroTracesDoc.createElement(QStringLiteral("HYBRIDTRACES")));
    });
    QDomElement merged = gMacroTracesDoc.documentElement();
    // The merged groups by name, so that each row finds its group at once: the first GA of
    // a name is the only one the document ever holds.
    QHash<QString, QDomElement> groups;

    bool more = false;
    proc.step([&] {
        more = rows.recordCount() > 0;
        if (more)
            rows.moveFirst();
    });
    // One scratch document serves every row; each parse replaces what it held, and a row
    // that is not well-formed leaves it empty, so that it contributes nothing.
    QDomDocument scratch;
    while (more && !rows.eof()) {
        QDomElement ga;
        QString name;
        bool named = false;
        QDomElement trace;
        proc.step([&] {
            scratch.clear();
            if (const auto fault = parseMacroTraceFragment(valueText(rows.field("Data")), scratch))
                fail(
                    kObjectNotSet,
                    QStringLiteral("The macro-trace definition is not well-formed XML: ") + *fault);
        });
        proc.step([&] {
            const QDomElement root = scratch.documentElement();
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
                groups.insert(name,
                              merged.appendChild(gMacroTracesDoc.importNode(ga, true)).toElement());
                return;
            }
            // A later row of a known group adds its first macro trace only.
            if (trace.isNull())
                fail(kObjectNotSet,
                     QStringLiteral("The macro-trace group %1 has no TRACE to add").arg(name));
            QDomElement group = existing.value();
            group.appendChild(gMacroTracesDoc.importNode(trace, true));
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
