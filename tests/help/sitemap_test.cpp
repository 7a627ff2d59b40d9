// Reading tables of contents: nesting, the loose HTML such files are written in, entities,
// and the bounds that keep a hostile file from costing without limit.
#include "help/sitemap.h"

#include <gtest/gtest.h>

namespace {

using help::parseSitemap;
using help::SitemapEntry;

// "name(local)[children]" for comparing whole trees.
std::string shape(const std::vector<SitemapEntry>& entries) {
    std::string out;
    for (const SitemapEntry& e : entries) {
        if (!out.empty())
            out += ' ';
        out += e.name.toStdString() + "(" + e.local.toStdString() + ")";
        if (!e.children.empty())
            out += "[" + shape(e.children) + "]";
    }
    return out;
}

QByteArray entry(const char* name, const char* local) {
    return QByteArray("<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"") + name +
           "\"><param name=\"Local\" value=\"" + local + "\"></OBJECT>\n";
}

TEST(Sitemap, NestedLists) {
    const QByteArray hhc =
        "<HTML><BODY><OBJECT type=\"text/site properties\">"
        "<param name=\"Window Styles\" value=\"0x800025\"></OBJECT><UL>" +
        entry("One", "one.htm") + "<UL>" + entry("One.A", "a.htm") + "<UL>" +
        entry("Deep", "deep.htm") + "</UL>" + entry("One.B", "b.htm") + "</UL>" +
        entry("Two", "two.htm") + "</UL></BODY></HTML>";
    EXPECT_EQ(shape(parseSitemap(hhc)),
              "One(one.htm)[One.A(a.htm)[Deep(deep.htm)] One.B(b.htm)] Two(two.htm)");
}

TEST(Sitemap, LooseHtml) {
    const struct {
        const char* what;
        QByteArray hhc;
        const char* expected;
    } cases[] = {
        {"lower case, single and no quotes",
         "<ul><li><object type='text/sitemap'><param name=name value=Plain>"
         "<param name='local' value='p.htm'></object></ul>",
         "Plain(p.htm)"},
        {"no list at all", entry("Alone", "alone.htm"), "Alone(alone.htm)"},
        {"lists never closed", "<UL>" + entry("A", "a.htm") + "<UL>" + entry("B", "b.htm"),
         "A(a.htm)[B(b.htm)]"},
        {"more closing than opening",
         "<UL>" + entry("A", "a.htm") + "</UL></UL></UL>" + entry("B", "b.htm"),
         "A(a.htm) B(b.htm)"},
        {"a child list before any entry", "<UL><UL>" + entry("A", "a.htm") + "</UL></UL>",
         "A(a.htm)"},
        {"entities", entry("Tom &amp; Jerry &lt;&#65;&#x42;&gt; &bogus;", "t.htm#x"),
         "Tom & Jerry <AB> &bogus;(t.htm#x)"},
        {"entry without a page",
         "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" "
         "value=\"Heading only\"></OBJECT></UL>",
         "Heading only()"},
        {"commented out", "<UL><!-- " + entry("Hidden", "h.htm") + " -->" + entry("A", "a.htm"),
         "A(a.htm)"},
        {"other objects", "<OBJECT type=\"text/html\"><param name=\"Name\" value=\"X\"></OBJECT>",
         ""},
        {"cut off inside a tag", "<UL>" + entry("A", "a.htm") + "<LI><OBJECT type=\"text/sitem",
         "A(a.htm)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shape(parseSitemap(c.hhc)), c.expected) << c.what;
}

TEST(Sitemap, Utf8AndWindowsText) {
    EXPECT_EQ(parseSitemap(entry("Gr\xc3\xb6\xc3\x9f"
                                 "e",
                                 "g.htm"))
                  .at(0)
                  .name,
              QString::fromUtf8("Größe"));
    // Not UTF-8: read as Latin-1 rather than dropped.
    EXPECT_EQ(parseSitemap(entry("Gr\xf6\xdf"
                                 "e",
                                 "g.htm"))
                  .at(0)
                  .name,
              QString::fromUtf8("Größe"));
}

TEST(Sitemap, HostileFilesAreBounded) {
    QByteArray deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<UL>" + entry("D", "d.htm");
    std::vector<SitemapEntry> tree = parseSitemap(deep);
    int depth = 0;
    size_t total = 0;
    for (const std::vector<SitemapEntry>* level = &tree; !level->empty();
         level = &level->back().children) {
        ++depth;
        total += level->size();
    }
    EXPECT_EQ(depth, help::kMaxSitemapDepth);
    EXPECT_EQ(total, 5000u);  // the entries below the limit stay, one level up

    QByteArray many = "<UL>";
    for (int i = 0; i < help::kMaxSitemapEntries + 100; ++i)
        many += entry("E", "e.htm");
    EXPECT_EQ(parseSitemap(many).size(), static_cast<size_t>(help::kMaxSitemapEntries));

    QByteArray noise(100000, '<');
    EXPECT_TRUE(parseSitemap(noise).empty());
}

}  // namespace
