// tracedb/macrotracesdoc.h — MacroTracesDoc, the small element tree that holds the macro-trace
// definitions (gMacroTracesDoc, see mdltraces.h), and MacroElement, a handle on one of its
// elements with the lookups the picker makes: elements in document order, children by tag
// name, an attribute by name (present or absent), the text content.
//
// A definition table holds tens of thousands of fragments of a few dozen elements each, so
// the tree is kept flat: every node is an entry of one array, linked to its parent, first
// and last child and next sibling by index, and every name, attribute value and text is a
// range of one character buffer. Building it makes no allocation per node; copying an
// element from one document into another copies its ranges.
//
// What it keeps of XML: elements with their attributes in the order written, and character
// data (text and CDATA sections alike, adjacent pieces joined). Comments and processing
// instructions are not kept: nothing reads them.
//
// A handle stays valid while its document only grows (building, appendCopy); clear() and
// assigning another document end it: it then reads as null (each content of a document has
// a number of its own that the handle carries).
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace tracedb {

class MacroTracesDoc;

class MacroElement {
  public:
    MacroElement() = default;

    bool isNull() const;
    QString tagName() const;
    int attributeCount() const;
    bool hasAttribute(QStringView name) const;
    // The value of the first attribute called NAME; empty text when there is none.
    QString attribute(QStringView name) const;
    // Child elements, all or those with the tag name NAME (an empty NAME: any).
    MacroElement firstChildElement(QStringView name = {}) const;
    MacroElement lastChildElement(QStringView name = {}) const;
    MacroElement nextSiblingElement(QStringView name = {}) const;
    // The character data of the element and of all elements inside it, in document order.
    QString text() const;

    friend bool operator==(const MacroElement&, const MacroElement&) = default;

  private:
    friend class MacroTracesDoc;
    MacroElement(const MacroTracesDoc* doc, int32_t node);
    // The element's node in its document; -1 for a null handle and once the document's
    // content is another.
    int32_t index() const;
    const MacroTracesDoc* doc_ = nullptr;
    int32_t node_ = -1;
    uint64_t generation_ = 0;
};

class MacroTracesDoc {
  public:
    MacroTracesDoc();
    MacroTracesDoc(const MacroTracesDoc&) = default;
    MacroTracesDoc(MacroTracesDoc&&) = default;
    MacroTracesDoc& operator=(const MacroTracesDoc&) = default;
    MacroTracesDoc& operator=(MacroTracesDoc&&) = default;

    // The root element; null for an empty document.
    MacroElement documentElement() const;
    bool isEmpty() const { return nodes_.empty(); }
    // Empties the document; the storage is kept for the next building.
    void clear();
    // The document as XML text, without blanks added.
    QString toString() const;

    // Building, in document order: an element opens inside the open one (the first opened is
    // the root), its attributes follow it before anything else, and closing it returns to its
    // parent. Character data goes to the open element.
    void startElement(QStringView name);
    void addAttribute(QStringView name, QStringView value);
    void addText(QStringView text);
    void endElement();

    // Copies FROM (an element of another document, with all it holds) as the last child of
    // PARENT, an element of this document, or as the root when PARENT is null and this
    // document is empty. Answers the copy; null when the elements are not such.
    MacroElement appendCopy(const MacroElement& from, const MacroElement& parent);

  private:
    friend class MacroElement;
    struct Range {
        qsizetype at = 0;
        qsizetype size = 0;
    };
    struct Node {
        Range name;  // empty for character data
        Range text;  // character data only
        int32_t parent = -1;
        int32_t first = -1;
        int32_t last = -1;
        int32_t next = -1;
        int32_t firstAttribute = 0;
        int32_t attributes = 0;
        bool isText = false;
    };
    struct Attribute {
        Range name;
        Range value;
    };

    Range store(QStringView text);
    QStringView view(Range range) const { return QStringView(chars_).mid(range.at, range.size); }
    int32_t newNode(int32_t parent);
    // The first element at or after NODE along the sibling links whose tag name is NAME (any
    // name when NAME is empty); -1 when there is none.
    int32_t nextElement(int32_t node, QStringView name) const;
    void copyChildren(int32_t from, const MacroTracesDoc& source, int32_t to);
    void write(int32_t node, QString& out) const;

    QString chars_;
    std::vector<Node> nodes_;
    std::vector<Attribute> attributes_;
    int32_t open_ = -1;  // the element being built
    uint64_t generation_;
};

}  // namespace tracedb
