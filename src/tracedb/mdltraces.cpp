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

#include <array>

namespace tracedb {

MacroTracesDoc& gMacroTracesDoc() {
    static const run::Slot<MacroTracesDoc> doc;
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
// compares each attribute of an element with every earlier one).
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

// The quick reading: one pass over the text of a plain fragment straight into DOC. It
// answers false, leaving DOC to be cleared, at the first thing outside what it knows for
// certain to be well-formed and read alike by the XML reader: comments, CDATA sections,
// processing instructions and declarations; names outside ASCII letters, digits, "_", "-"
// and "." or starting with "xml" (reserved); character references and entities other than
// the five predefined ones; carriage returns in text other than blanks (line ends are
// normalised; in the blanks between elements, as a fragment written with CR LF line ends
// has them, they count for nothing), tabs, line feeds and carriage returns in attribute
// values (which become blanks), control characters, surrogates and the
// non-characters; more than kQuickAttributes attributes on an element, nesting past
// kMaxFragmentDepth; and every fault.
class QuickReader {
  public:
    QuickReader(QStringView text, MacroTracesDoc& doc)
        : p_(text.utf16()), end_(text.utf16() + text.size()), doc_(doc) {}

    bool read() {
        skipBlanks();
        if (p_ == end_ || *p_ != u'<' || !element())
            return false;
        skipBlanks();
        return p_ == end_;
    }

  private:
    static constexpr int kQuickAttributes = 8;

    static bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }
    static bool isNameStart(char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
    }
    static bool isNameChar(char16_t c) {
        return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
    }
    // Character data the XML reader takes as it stands (blanks apart).
    static bool isPlain(char16_t c) {
        return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0xD800) ||
               (c >= 0xE000 && c < 0xFDD0) || (c > 0xFDEF && c < 0xFEFF) ||
               (c > 0xFEFF && c < 0xFFFE);
    }

    bool skipBlanks() {
        const char16_t* from = p_;
        while (p_ != end_ && isBlank(*p_))
            ++p_;
        return p_ != from;
    }

    QStringView name() {
        const char16_t* from = p_;
        if (p_ == end_ || !isNameStart(*p_))
            return {};
        while (++p_ != end_ && isNameChar(*p_)) {
        }
        const QStringView n(from, p_ - from);
        if (n.size() >= 3 && n.first(3).compare(u"xml", Qt::CaseInsensitive) == 0)
            return {};
        return n;
    }

    // One of the five predefined entities at p_ (just past its "&"), appended to OUT.
    bool entity(QString& out) {
        static constexpr std::array<std::pair<std::u16string_view, char16_t>, 5> kEntities{
            {{u"lt;", u'<'}, {u"gt;", u'>'}, {u"amp;", u'&'}, {u"quot;", u'"'}, {u"apos;", u'\''}}};
        const std::u16string_view rest(p_, static_cast<size_t>(end_ - p_));
        for (const auto& [spelling, c] : kEntities) {
            if (rest.starts_with(spelling)) {
                out += QChar(c);
                p_ += spelling.size();
                return true;
            }
        }
        return false;
    }

    // The text up to STOP (not included; p_ is left on it), with the predefined entities
    // resolved: a view of the fragment where it has none, else a copy in decoded_.
    // BLANKSONLY tells whether it is blanks only and without entities.
    bool characterData(char16_t stop, bool inAttribute, QStringView& out, bool& blanksOnly) {
        const char16_t* from = p_;
        bool decoding = false;
        bool carriageReturn = false;
        blanksOnly = true;
        while (p_ != end_ && *p_ != stop) {
            const char16_t c = *p_;
            if (c == u'&') {
                if (!decoding) {
                    decoded_.clear();
                    decoded_.append(QStringView(from, p_ - from));
                    decoding = true;
                }
                ++p_;
                if (!entity(decoded_))
                    return false;
                blanksOnly = false;
                continue;
            }
            if (isBlank(c)) {
                if (inAttribute && c != u' ')
                    return false;
                carriageReturn |= c == u'\r';
            } else {
                if (c == u'<' || !isPlain(c))
                    return false;
                // "]]>" may not stand in text.
                if (c == u'>' && !inAttribute && p_ - from >= 2 && p_[-1] == u']' && p_[-2] == u']')
                    return false;
                blanksOnly = false;
            }
            if (decoding)
                decoded_ += QChar(c);
            ++p_;
        }
        if (carriageReturn && !blanksOnly)
            return false;
        out = decoding ? QStringView(decoded_) : QStringView(from, p_ - from);
        return true;
    }

    // An element at p_ ("<" and a name start) with all it holds, up to its end tag.
    bool element() {
        ++p_;
        const QStringView tag = name();
        if (tag.isEmpty() || ++depth_ > kMaxFragmentDepth)
            return false;
        doc_.startElement(tag);
        std::array<QStringView, kQuickAttributes> names;
        int attributes = 0;
        for (;;) {
            const bool blank = skipBlanks();
            if (p_ == end_)
                return false;
            if (*p_ == u'>') {
                ++p_;
                break;
            }
            if (*p_ == u'/') {
                if (++p_ == end_ || *p_ != u'>')
                    return false;
                ++p_;
                doc_.endElement();
                --depth_;
                return true;
            }
            const QStringView attribute = name();
            if (!blank || attribute.isEmpty() || attributes == kQuickAttributes)
                return false;
            for (int a = 0; a < attributes; ++a)
                if (names[static_cast<size_t>(a)] == attribute)
                    return false;  // the reader's fault to tell
            names[static_cast<size_t>(attributes++)] = attribute;
            skipBlanks();
            if (p_ == end_ || *p_ != u'=')
                return false;
            ++p_;
            skipBlanks();
            if (p_ == end_ || (*p_ != u'"' && *p_ != u'\''))
                return false;
            const char16_t quote = *p_++;
            QStringView value;
            bool blanksOnly = false;
            if (!characterData(quote, true, value, blanksOnly) || p_ == end_)
                return false;
            ++p_;
            doc_.addAttribute(attribute, value);
        }
        for (;;) {
            QStringView text;
            bool blanksOnly = false;
            if (!characterData(u'<', false, text, blanksOnly) || p_ == end_)
                return false;
            // Blanks between elements are layout, as the XML reader's users take them.
            if (!blanksOnly)
                doc_.addText(text);
            if (end_ - p_ < 2)
                return false;
            if (p_[1] == u'/') {
                p_ += 2;
                if (name() != tag)
                    return false;
                skipBlanks();
                if (p_ == end_ || *p_ != u'>')
                    return false;
                ++p_;
                doc_.endElement();
                --depth_;
                return true;
            }
            if (!element())
                return false;
        }
    }

    const char16_t* p_;
    const char16_t* const end_;
    MacroTracesDoc& doc_;
    int depth_ = 0;
    QString decoded_;
};

// The reading by the XML reader, after the checks of refusedMarkup: every element,
// attribute, text and CDATA section inside the root goes into DOC at once (text of blanks
// only between elements is left out, as the reader's users do). On a fault DOC is left
// partly built; the caller clears it.
std::optional<QString> readWithReader(const QString& text, MacroTracesDoc& doc) {
    if (std::optional<QString> fault = refusedMarkup(text))
        return fault;
    QXmlStreamReader reader(text);
    reader.setNamespaceProcessing(false);  // names as written, prefixes and all
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartElement:
                if (++depth > kMaxFragmentDepth)
                    return at(QStringLiteral("elements nested deeper than %1 levels")
                                  .arg(kMaxFragmentDepth),
                              reader.lineNumber(), reader.columnNumber());
                doc.startElement(reader.qualifiedName());
                for (const QXmlStreamAttribute& attribute : reader.attributes())
                    doc.addAttribute(attribute.qualifiedName(), attribute.value());
                break;
            case QXmlStreamReader::EndElement:
                --depth;
                doc.endElement();
                break;
            case QXmlStreamReader::Characters:
                if (depth > 0 && (reader.isCDATA() || !reader.isWhitespace()))
                    doc.addText(reader.text());
                break;
            default:
                break;
        }
    }
    if (reader.hasError())
        return at(reader.errorString(), reader.lineNumber(), reader.columnNumber());
    return std::nullopt;
}

// Reads TEXT into DOC, emptied first, in one pass past the size limit: the quick reading,
// and where it does not serve, the XML reader. On a fault DOC is left empty.
std::optional<QString> readFragment(const QString& text, MacroTracesDoc& doc, FragmentReading how) {
    doc.clear();
    if (text.size() > kMaxFragmentChars)
        return at(QStringLiteral("%1 characters, more than the %2 a definition may hold")
                      .arg(text.size())
                      .arg(kMaxFragmentChars),
                  1, 1);
    if (how == FragmentReading::Quick && QuickReader(text, doc).read())
        return std::nullopt;
    doc.clear();
    std::optional<QString> fault = readWithReader(text, doc);
    if (fault)
        doc.clear();
    return fault;
}

}  // namespace

std::optional<QString> parseMacroTraceFragment(const QString& text, MacroTracesDoc& doc,
                                               FragmentReading how) {
    return readFragment(text, doc, how);
}

void initMacroTraces(ado::Recordset& rows) {
    applog::Procedure proc(QStringLiteral("[mdlTraces]initMacroTraces"), applog::Form::Uncounted,
                           applog::Trace::Yes);
    MacroTracesDoc& doc = gMacroTracesDoc();
    proc.step([&] {
        doc = MacroTracesDoc();
        doc.startElement(u"HYBRIDTRACES");
        doc.endElement();
    });
    const MacroElement merged = doc.documentElement();
    // The merged groups by name, so that each row finds its group at once: the first GA of
    // a name is the only one the document ever holds.
    QHash<QString, MacroElement> groups;
    // One scratch document serves all rows; each reading replaces its content and keeps
    // its storage.
    MacroTracesDoc scratch;

    bool more = false;
    proc.step([&] {
        more = rows.recordCount() > 0;
        if (more)
            rows.moveFirst();
    });
    while (more && !rows.eof()) {
        // A row that is not well-formed leaves nothing, and a row of a known group gives its
        // first macro trace to the group and drops the rest.
        MacroElement ga;
        QString name;
        bool named = false;
        MacroElement trace;
        proc.step([&] {
            if (const auto fault =
                    readFragment(valueText(rows.field("Data")), scratch, FragmentReading::Quick))
                fail(
                    kObjectNotSet,
                    QStringLiteral("The macro-trace definition is not well-formed XML: ") + *fault);
        });
        proc.step([&] {
            const MacroElement root = scratch.documentElement();
            if (root.isNull() || root.tagName() != QStringLiteral("GA"))
                fail(kObjectNotSet, QStringLiteral("The macro-trace definition has no GA root"));
            ga = root;
            if (!ga.hasAttribute(u"NAME"))
                fail(kInvalidUseOfNull, QStringLiteral("The GA of a macro-trace definition has "
                                                       "no NAME"));
            name = ga.attribute(u"NAME");
            named = true;
        });
        proc.step([&] {
            trace = ga.firstChildElement(u"TRACE");
            if (trace.isNull())
                fail(kObjectNotSet,
                     QStringLiteral("The macro-trace group %1 has no TRACE").arg(name));
            if (!trace.hasAttribute(u"NAME"))
                fail(kInvalidUseOfNull,
                     QStringLiteral("A TRACE of the macro-trace group %1 has no NAME").arg(name));
        });
        proc.step([&] {
            if (!named)
                return;
            const auto existing = groups.constFind(name);
            if (existing == groups.constEnd()) {
                groups.insert(name, doc.appendCopy(ga, merged));
                return;
            }
            // A later row of a known group adds its first macro trace only.
            if (trace.isNull())
                fail(kObjectNotSet,
                     QStringLiteral("The macro-trace group %1 has no TRACE to add").arg(name));
            doc.appendCopy(trace, existing.value());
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
