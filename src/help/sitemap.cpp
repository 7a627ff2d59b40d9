// help/sitemap.cpp — a small tag scanner for .hhc tables of contents; it looks only at the
// tags a sitemap is made of (UL, OBJECT, param) and ignores the rest of the HTML.
#include "help/sitemap.h"

#include <QHash>
#include <QStringDecoder>

namespace help {

namespace {

struct Tag {
    QString name;  // lower case, without the "/" of a closing tag
    bool closing = false;
    QHash<QString, QString> attributes;  // lower-case names, decoded values
};

bool isSpace(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r') || c == QLatin1Char('\f');
}

// Reads the tag that starts at text[at] == '<'; moves `at` past its '>'.
Tag readTag(const QString& text, qsizetype& at) {
    Tag tag;
    const qsizetype n = text.size();
    ++at;
    if (at < n && text[at] == QLatin1Char('/')) {
        tag.closing = true;
        ++at;
    }
    while (at < n && (text[at].isLetterOrNumber()))
        tag.name += text[at++].toLower();
    while (at < n && text[at] != QLatin1Char('>')) {
        if (isSpace(text[at]) || text[at] == QLatin1Char('/')) {
            ++at;
            continue;
        }
        QString attribute;
        while (at < n && !isSpace(text[at]) && text[at] != QLatin1Char('=') &&
               text[at] != QLatin1Char('>'))
            attribute += text[at++].toLower();
        while (at < n && isSpace(text[at]))
            ++at;
        QString value;
        if (at < n && text[at] == QLatin1Char('=')) {
            ++at;
            while (at < n && isSpace(text[at]))
                ++at;
            if (at < n && (text[at] == QLatin1Char('"') || text[at] == QLatin1Char('\''))) {
                const QChar quote = text[at++];
                const qsizetype close = text.indexOf(quote, at);
                const qsizetype end = close < 0 ? n : close;
                value = text.mid(at, end - at);
                at = close < 0 ? n : close + 1;
            } else {
                const qsizetype start = at;
                while (at < n && !isSpace(text[at]) && text[at] != QLatin1Char('>'))
                    ++at;
                value = text.mid(start, at - start);
            }
        }
        if (!attribute.isEmpty() && !tag.attributes.contains(attribute))
            tag.attributes.insert(attribute, decodeEntities(value));
    }
    if (at < n)
        ++at;  // the '>'
    return tag;
}

QString decodeBytes(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

}  // namespace

QString decodeEntities(const QString& text) {
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype semi =
            text[i] == QLatin1Char('&') ? text.indexOf(QLatin1Char(';'), i + 1) : -1;
        if (semi < 0 || semi - i > 10) {
            out += text[i];
            continue;
        }
        const QString name = text.mid(i + 1, semi - i - 1);
        QString replacement;
        if (name == QLatin1String("amp"))
            replacement = QStringLiteral("&");
        else if (name == QLatin1String("lt"))
            replacement = QStringLiteral("<");
        else if (name == QLatin1String("gt"))
            replacement = QStringLiteral(">");
        else if (name == QLatin1String("quot"))
            replacement = QStringLiteral("\"");
        else if (name == QLatin1String("apos"))
            replacement = QStringLiteral("'");
        else if (name == QLatin1String("nbsp"))
            replacement = QString(QChar(0xA0));
        else if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const uint code =
                name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X'))
                    ? name.mid(2).toUInt(&ok, 16)
                    : name.mid(1).toUInt(&ok, 10);
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                const char32_t c = code;
                replacement = QString::fromUcs4(&c, 1);
            }
        }
        if (replacement.isEmpty()) {
            out += text[i];
            continue;
        }
        out += replacement;
        i = semi;
    }
    return out;
}

std::vector<SitemapEntry> parseSitemap(const QByteArray& html) {
    const QString text = decodeBytes(html);
    std::vector<SitemapEntry> roots;
    // The lists entries go into: the top one receives them. A <UL> after an entry opens its
    // children; the first <UL> of the file is the root list itself.
    std::vector<std::vector<SitemapEntry>*> lists{&roots};
    bool rootListSeen = false;
    int flattened = 0;  // <UL>s beyond the depth limit, whose entries stay one level up
    int entries = 0;
    bool inObject = false;
    SitemapEntry current;

    qsizetype at = 0;
    const qsizetype n = text.size();
    while (at < n) {
        const qsizetype open = text.indexOf(QLatin1Char('<'), at);
        if (open < 0)
            break;
        at = open;
        if (text.mid(at, 4) == QLatin1String("<!--")) {
            const qsizetype close = text.indexOf(QLatin1String("-->"), at + 4);
            at = close < 0 ? n : close + 3;
            continue;
        }
        const Tag tag = readTag(text, at);
        if (tag.name == QLatin1String("ul")) {
            if (!tag.closing) {
                std::vector<SitemapEntry>* top = lists.back();
                if (!rootListSeen && lists.size() == 1 && top->empty())
                    rootListSeen = true;
                else if (!top->empty() && lists.size() < static_cast<size_t>(kMaxSitemapDepth))
                    lists.push_back(&top->back().children);
                else
                    ++flattened;
            } else if (flattened > 0) {
                --flattened;
            } else if (lists.size() > 1) {
                lists.pop_back();
            }
        } else if (tag.name == QLatin1String("object")) {
            if (!tag.closing) {
                inObject = tag.attributes.value(QStringLiteral("type"))
                               .compare(QLatin1String("text/sitemap"), Qt::CaseInsensitive) == 0;
                current = SitemapEntry();
            } else if (inObject) {
                inObject = false;
                if (entries < kMaxSitemapEntries) {
                    ++entries;
                    lists.back()->push_back(std::move(current));
                }
                current = SitemapEntry();
            }
        } else if (tag.name == QLatin1String("param") && inObject && !tag.closing) {
            const QString name = tag.attributes.value(QStringLiteral("name")).toLower();
            const QString value = tag.attributes.value(QStringLiteral("value"));
            if (name == QLatin1String("name") && current.name.isEmpty())
                current.name = value;
            else if (name == QLatin1String("local") && current.local.isEmpty())
                current.local = value;
        }
    }
    return roots;
}

}  // namespace help
