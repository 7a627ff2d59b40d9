// tracedb/macrotracesdoc.cpp — the flat element tree of the macro-trace definitions.
#include "tracedb/macrotracesdoc.h"

#include <atomic>

namespace tracedb {

namespace {

// Counts up from 1 across all documents, so the 0 in a default handle matches no content. The
// counter is atomic, so documents made on different threads still get different numbers. A copied
// document takes over the number of its source, which is right because its nodes have the same
// indices.
uint64_t newGeneration() {
    static std::atomic<uint64_t> last{0};
    return ++last;
}

}  // namespace

MacroElement::MacroElement(const MacroTracesDoc* doc, int32_t node)
    : doc_(doc), node_(node), generation_(doc->generation_) {}

// The number is compared before the index is trusted: after clear() and a new building, node 5 may
// exist again but be another element. The document object itself must still exist, since its
// number is read through doc_.
int32_t MacroElement::index() const {
    return doc_ && doc_->generation_ == generation_ && node_ >= 0 &&
                   static_cast<size_t>(node_) < doc_->nodes_.size()
               ? node_
               : -1;
}

bool MacroElement::isNull() const {
    return index() < 0;
}

// ---- reading through a handle ----

QString MacroElement::tagName() const {
    const int32_t n = index();
    return n < 0 ? QString() : doc_->view(doc_->nodes_[static_cast<size_t>(n)].name).toString();
}

int MacroElement::attributeCount() const {
    const int32_t n = index();
    return n < 0 ? 0 : doc_->nodes_[static_cast<size_t>(n)].attributes;
}

bool MacroElement::hasAttribute(QStringView name) const {
    const int32_t n = index();
    if (n < 0)
        return false;
    const MacroTracesDoc::Node& node = doc_->nodes_[static_cast<size_t>(n)];
    // An element's attributes are one unbroken run in attributes_: with firstAttribute 5 and
    // attributes 2 they are entries 5 and 6.
    for (int32_t a = node.firstAttribute; a < node.firstAttribute + node.attributes; ++a)
        if (doc_->view(doc_->attributes_[static_cast<size_t>(a)].name) == name)
            return true;
    return false;
}

// An absent attribute and one written as "" both give empty text; hasAttribute() tells them apart.
QString MacroElement::attribute(QStringView name) const {
    const int32_t n = index();
    if (n < 0)
        return {};
    const MacroTracesDoc::Node& node = doc_->nodes_[static_cast<size_t>(n)];
    for (int32_t a = node.firstAttribute; a < node.firstAttribute + node.attributes; ++a) {
        const MacroTracesDoc::Attribute& attribute = doc_->attributes_[static_cast<size_t>(a)];
        if (doc_->view(attribute.name) == name)
            return doc_->view(attribute.value).toString();
    }
    return {};
}

MacroElement MacroElement::firstChildElement(QStringView name) const {
    const int32_t n = index();
    if (n < 0)
        return {};
    const int32_t found = doc_->nextElement(doc_->nodes_[static_cast<size_t>(n)].first, name);
    return found < 0 ? MacroElement() : MacroElement(doc_, found);
}

// Walks forward over the matching children, because nodes have no link to the previous sibling and
// the node's own last child may be text or have another tag name. The cost grows with the number
// of children.
MacroElement MacroElement::lastChildElement(QStringView name) const {
    MacroElement last;
    for (MacroElement e = firstChildElement(name); !e.isNull(); e = e.nextSiblingElement(name))
        last = e;
    return last;
}

MacroElement MacroElement::nextSiblingElement(QStringView name) const {
    const int32_t n = index();
    if (n < 0)
        return {};
    const int32_t found = doc_->nextElement(doc_->nodes_[static_cast<size_t>(n)].next, name);
    return found < 0 ? MacroElement() : MacroElement(doc_, found);
}

// For <a>x<b>y</b>z</a> the walk adds x, goes down into b for y, climbs back to b, follows its
// sibling link to z and ends on climbing to a: "xyz".
QString MacroElement::text() const {
    QString out;
    if (index() < 0)
        return out;
    // Depth first through the links; the walk ends on coming back up to this element.
    const auto& nodes = doc_->nodes_;
    int32_t at = nodes[static_cast<size_t>(node_)].first;
    while (at >= 0) {
        const MacroTracesDoc::Node& n = nodes[static_cast<size_t>(at)];
        if (n.isText)
            out += doc_->view(n.text);
        if (n.first >= 0) {
            at = n.first;
            continue;
        }
        // Climbs until a node has a next sibling. Stopping at node_ matters: following this
        // element's own sibling link would add text from outside it.
        while (at >= 0 && at != node_ && nodes[static_cast<size_t>(at)].next < 0)
            at = nodes[static_cast<size_t>(at)].parent;
        if (at < 0 || at == node_)
            break;
        at = nodes[static_cast<size_t>(at)].next;
    }
    return out;
}

// ---- the document ----

MacroTracesDoc::MacroTracesDoc() : generation_(newGeneration()) {}

// The root is the first node made, hence index 0.
MacroElement MacroTracesDoc::documentElement() const {
    return nodes_.empty() ? MacroElement() : MacroElement(this, 0);
}

void MacroTracesDoc::clear() {
    chars_.clear();
    nodes_.clear();
    attributes_.clear();
    open_ = -1;
    // Without a new number, old handles would read whatever is built next at their indices.
    generation_ = newGeneration();
}

// NODE itself is a candidate, so callers pass a first child or a next sibling; -1 passes straight
// through as "none". Text nodes are skipped even when NAME is empty.
int32_t MacroTracesDoc::nextElement(int32_t node, QStringView name) const {
    for (; node >= 0; node = nodes_[static_cast<size_t>(node)].next) {
        const Node& n = nodes_[static_cast<size_t>(node)];
        if (!n.isText && (name.isEmpty() || view(n.name) == name))
            return node;
    }
    return -1;
}

// Ranges hold offsets, not pointers, because appending may move the buffer. For the same reason a
// view() of this document must not be kept across a store().
MacroTracesDoc::Range MacroTracesDoc::store(QStringView text) {
    const Range range{chars_.size(), text.size()};
    chars_.append(text);
    return range;
}

int32_t MacroTracesDoc::newNode(int32_t parent) {
    const auto index = static_cast<int32_t>(nodes_.size());
    Node& node = nodes_.emplace_back();
    node.parent = parent;
    // The first child becomes both first and last of its parent; a later one is hooked behind the
    // old last child, so appending needs no walk along the siblings. A parent of -1 leaves the
    // node unlinked, as for the root.
    if (parent >= 0) {
        Node& p = nodes_[static_cast<size_t>(parent)];
        if (p.last >= 0)
            nodes_[static_cast<size_t>(p.last)].next = index;
        else
            p.first = index;
        p.last = index;
    }
    return index;
}

void MacroTracesDoc::startElement(QStringView name) {
    const int32_t node = newNode(open_);
    nodes_[static_cast<size_t>(node)].name = store(name);
    // The run of attributes begins at the present end of the array, and addAttribute() extends it
    // from there.
    nodes_[static_cast<size_t>(node)].firstAttribute = static_cast<int32_t>(attributes_.size());
    open_ = node;
}

// Needs an open element, and must come before that element gets a child element: the child's
// attributes would otherwise lie inside the run counted here.
void MacroTracesDoc::addAttribute(QStringView name, QStringView value) {
    const Range n = store(name);
    attributes_.push_back({n, store(value)});
    ++nodes_[static_cast<size_t>(open_)].attributes;
}

void MacroTracesDoc::addText(QStringView text) {
    if (open_ < 0 || text.isEmpty())
        return;
    // Pieces that meet (text around a comment, a CDATA section beside text) are one text.
    const int32_t last = nodes_[static_cast<size_t>(open_)].last;
    if (last >= 0) {
        Node& previous = nodes_[static_cast<size_t>(last)];
        // Joining works only while the earlier text ends the buffer: text at 10 of size 3 grows to
        // size 5 by two characters if the buffer ends at 13. Had anything been stored since, the
        // longer range would take that in instead.
        if (previous.isText && previous.text.at + previous.text.size == chars_.size()) {
            chars_.append(text);
            previous.text.size += text.size();
            return;
        }
    }
    const Range range = store(text);
    const int32_t node = newNode(open_);
    nodes_[static_cast<size_t>(node)].isText = true;
    nodes_[static_cast<size_t>(node)].text = range;
}

void MacroTracesDoc::endElement() {
    // Closing the root sets open_ to its parent, -1; a further call then changes nothing.
    if (open_ >= 0)
        open_ = nodes_[static_cast<size_t>(open_)].parent;
}

MacroElement MacroTracesDoc::appendCopy(const MacroElement& from, const MacroElement& parent) {
    // An element of this same document is refused because the copying holds references and views
    // into the source's arrays, which would move as this document grows.
    if (from.isNull() || from.doc_ == this ||
        (parent.isNull() ? !nodes_.empty() : parent.doc_ != this))
        return {};
    // The open element is put back at the end, so a copy made in the middle of a building does not
    // disturb it. The number stays as it is, so existing handles remain valid.
    const int32_t was = open_;
    open_ = parent.isNull() ? -1 : parent.node_;
    const MacroTracesDoc& source = *from.doc_;
    const Node& top = source.nodes_[static_cast<size_t>(from.node_)];
    startElement(source.view(top.name));
    const int32_t copy = open_;
    for (int32_t a = top.firstAttribute; a < top.firstAttribute + top.attributes; ++a)
        addAttribute(source.view(source.attributes_[static_cast<size_t>(a)].name),
                     source.view(source.attributes_[static_cast<size_t>(a)].value));
    copyChildren(from.node_, source, copy);
    open_ = was;
    return MacroElement(this, copy);
}

void MacroTracesDoc::copyChildren(int32_t from, const MacroTracesDoc& source, int32_t to) {
    // Elements nest only as deep as a fragment may (see mdltraces.h), so the recursion is
    // bounded.
    for (int32_t c = source.nodes_[static_cast<size_t>(from)].first; c >= 0;
         c = source.nodes_[static_cast<size_t>(c)].next) {
        const Node& child = source.nodes_[static_cast<size_t>(c)];
        // Set again for each child, because startElement() and the recursion leave open_ on the
        // previous child, and the next one would be nested inside it.
        open_ = to;
        if (child.isText) {
            addText(source.view(child.text));
            continue;
        }
        startElement(source.view(child.name));
        const int32_t copy = open_;
        // Attributes are copied before the children to keep the element's run unbroken.
        for (int32_t a = child.firstAttribute; a < child.firstAttribute + child.attributes; ++a)
            addAttribute(source.view(source.attributes_[static_cast<size_t>(a)].name),
                         source.view(source.attributes_[static_cast<size_t>(a)].value));
        copyChildren(c, source, copy);
    }
    open_ = to;
}

namespace {

// Text as XML character data: the markup characters, and the line ends and tabs an
// attribute value would otherwise lose, as references.
void escaped(QStringView text, bool inAttribute, QString& out) {
    for (const QChar c : text) {
        switch (c.unicode()) {
            case u'&':
                out += u"&amp;";
                break;
            case u'<':
                out += u"&lt;";
                break;
            // Escaping this also keeps "]]>", which character data may not contain, out of the
            // text.
            case u'>':
                out += u"&gt;";
                break;
            case u'"':
                // write() puts values between double quotes, so only there would a quote end the
                // value early.
                out += inAttribute ? QStringView(u"&quot;") : QStringView(u"\"");
                break;
            // Escaped in text as well, since an XML parser turns a bare carriage return into a
            // line feed.
            case u'\r':
                out += u"&#xd;";
                break;
            case u'\n':
                out += inAttribute ? QStringView(u"&#xa;") : QStringView(u"\n");
                break;
            case u'\t':
                out += inAttribute ? QStringView(u"&#x9;") : QStringView(u"\t");
                break;
            default:
                out += c;
        }
    }
}

}  // namespace

void MacroTracesDoc::write(int32_t node, QString& out) const {
    const Node& n = nodes_[static_cast<size_t>(node)];
    if (n.isText) {
        escaped(view(n.text), false, out);
        return;
    }
    out += u'<';
    out += view(n.name);
    for (int32_t a = n.firstAttribute; a < n.firstAttribute + n.attributes; ++a) {
        out += u' ';
        out += view(attributes_[static_cast<size_t>(a)].name);
        out += u"=\"";
        escaped(view(attributes_[static_cast<size_t>(a)].value), true, out);
        out += u'"';
    }
    // An element without child nodes is written in the short form, as <a n="1"/>, so one read as
    // <a></a> comes out as <a/>.
    if (n.first < 0) {
        out += u"/>";
        return;
    }
    out += u'>';
    for (int32_t c = n.first; c >= 0; c = nodes_[static_cast<size_t>(c)].next)
        write(c, out);
    out += u"</";
    out += view(n.name);
    out += u'>';
}

// Writes from the root down, without an XML declaration; an empty document gives empty text.
QString MacroTracesDoc::toString() const {
    QString out;
    if (!nodes_.empty())
        write(0, out);
    return out;
}

}  // namespace tracedb
