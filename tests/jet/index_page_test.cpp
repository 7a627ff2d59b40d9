// Index pages and the cursor over trees built in memory: a page written and read back,
// walking and seeking in trees of two and three levels (with and without tail children,
// with a run of equal keys across a leaf boundary), and damaged trees, which must give
// kCorrupt and never loop.
#include "jet/index.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "jet/error.h"
#include "jet/sortkey.h"

namespace {

using jet::Bytes;
using jet::RowPointer;
namespace ip = jet::indexpage;

using PageBytes = std::array<uint8_t, ip::kPageSize>;
// Each page that build() writes carries this owner. The cursor is never told the number, so a page
// with another owner can only be noticed by comparing pages with each other.
constexpr uint32_t kOwner = 2;

// Unlike ip::Entry this has no child page: it is what a walk should yield, not what a page stores.
struct Entry {
    Bytes key;
    RowPointer row;
};

// Goes through the real encoder, so that comparing keys byte by byte follows the order of the
// numbers. The tests lean on this for negative values too: -5 and -1 must sort before 0.
Bytes longKey(int32_t v) {
    jet::SortKeyEncoder enc;
    Bytes key;
    enc.append(key, jet::ColumnType::Long, true, v);
    return key;
}

// A file of index pages; page 0 stands for the database header.
struct MemFile {
    // With page 0 taken, index pages start at 1, which leaves 0 free to mean "none" in the prev,
    // next and tail fields.
    std::vector<PageBytes> pages{PageBytes{}};
    uint32_t root = 0;

    jet::PageFetch fetch() const {
        // The function holds a pointer to this MemFile, so the file must outlive the cursors made
        // from it and stay where it is in memory.
        return [this](uint32_t n) -> std::span<const uint8_t> {
            if (n >= pages.size()) {
                throw jet::Error(jet::err::kCorrupt, "page past the end");
            }
            return pages[n];
        };
    }
    jet::IndexCursor cursor() const {
        // The page count is taken now; pages added afterwards are unknown to the cursor.
        return jet::IndexCursor(fetch(), static_cast<uint32_t>(pages.size()), root, "mem.mdb");
    }
    ip::Page load(uint32_t n) const {
        ip::Page p;
        p.load(pages[n], n, "mem.mdb");
        return p;
    }
    // Decodes page N, lets CHANGE edit it and encodes it again. The result is a well-formed page
    // with wrong contents; damage to the encoding itself has to be done on the raw bytes in pages.
    void rewrite(uint32_t n, const std::function<void(ip::PageImage&)>& change) {
        const ip::Page p = load(n);
        ip::PageImage image{p.leaf(), p.owner(), p.prev(), p.next(), p.tail(), {}};
        for (size_t i = 0; i < p.size(); ++i) {
            const ip::Entry e = p.entry(i);
            image.entries.push_back(ip::makeEntry(e.key, e.row, e.child, p.leaf()));
        }
        change(image);
        ip::writePage(image, pages[n]);
    }
};

// Builds a tree bottom-up with PER_PAGE entries (or children) a page. With TAIL, each
// intermediate page's last child is its tail, as Access lays them out.
MemFile build(const std::vector<Entry>& entries, size_t perPage, bool tail) {
    // Leaves come first and get pages 1, 2, ... in key order, then each level above, so the root
    // has the highest page number. 25 entries at 4 a page give leaves 1 to 7, intermediate pages 8
    // and 9, and root 10.
    MemFile f;
    struct Child {
        uint32_t page;
        // Points into the caller's entries, which is enough because it is not used after build()
        // returns. It is null only for an empty index, whose single leaf never gets a parent to
        // read it.
        const Entry* last;
    };
    std::vector<Child> level;
    std::vector<std::pair<uint32_t, ip::PageImage>> images;
    // The "i == 0" lets an empty list through once, so that an empty index still has a root: one
    // leaf without entries.
    for (size_t i = 0; i < entries.size() || i == 0; i += perPage) {
        ip::PageImage leaf{true, kOwner, 0, 0, 0, {}};
        for (size_t k = i; k < entries.size() && k < i + perPage; ++k) {
            leaf.entries.push_back(ip::makeEntry(entries[k].key, entries[k].row, 0, true));
        }
        const auto page = static_cast<uint32_t>(f.pages.size());
        f.pages.emplace_back();
        level.push_back({page, entries.empty()
                                   ? nullptr
                                   : &entries[std::min(i + perPage, entries.size()) - 1]});
        images.emplace_back(page, std::move(leaf));
    }
    // Done while images holds nothing but leaves, so only these are chained; intermediate pages
    // keep 0 for both neighbours. Pages are written last because a leaf's next page is not known
    // when the leaf is made.
    for (size_t i = 0; i + 1 < images.size(); ++i) {
        images[i].second.next = images[i + 1].first;
        images[i + 1].second.prev = images[i].first;
    }
    // Each round divides the number of pages by perPage, rounding up: 7, then 2, then 1. With
    // perPage 1 the level would never shrink, so at least 2 is needed as soon as there is more
    // than one leaf.
    while (level.size() > 1) {
        std::vector<Child> up;
        for (size_t i = 0; i < level.size(); i += perPage) {
            const size_t end = std::min(i + perPage, level.size());
            ip::PageImage node{false, kOwner, 0, 0, 0, {}};
            for (size_t k = i; k < end; ++k) {
                // The tail child gets no entry, and so no key of its own: it takes whatever sorts
                // after the last entry of the page.
                if (tail && k + 1 == end) {
                    node.tail = level[k].page;
                } else {
                    // An entry for a child repeats the key and row of the last entry found below
                    // that child.
                    node.entries.push_back(ip::makeEntry(level[k].last->key, level[k].last->row,
                                                         level[k].page, false));
                }
            }
            const auto page = static_cast<uint32_t>(f.pages.size());
            f.pages.emplace_back();
            // The last entry under the new page is that of its last child, even when that child is
            // the tail and has no entry here.
            up.push_back({page, level[end - 1].last});
            images.emplace_back(page, std::move(node));
        }
        level = std::move(up);
    }
    for (auto& [page, image] : images) {
        ip::writePage(image, f.pages[page]);
    }
    f.root = level.front().page;
    return f;
}

// Keys 0, 2, 4, ... with the key 20 repeated for rows 0..5, so that the run of equal keys
// crosses a leaf boundary when leaves hold four entries.
std::vector<Entry> sampleEntries() {
    std::vector<Entry> out;
    // Gives 25 entries: 19 single keys and six copies of 20, which differ only in the row number
    // and stand in row order.
    for (int32_t v = 0; v < 40; v += 2) {
        const int copies = v == 20 ? 6 : 1;
        for (int c = 0; c < copies; ++c) {
            out.push_back(
                {longKey(v), RowPointer{static_cast<uint32_t>(1000 + v), static_cast<uint8_t>(c)}});
        }
    }
    return out;
}

// Collects from where the cursor stands to the end, so after a seek it returns the rest of the
// index. It leaves the cursor at the end; another walk needs a reset or a seek first.
std::vector<Entry> walk(jet::IndexCursor& cursor) {
    std::vector<Entry> out;
    while (cursor.next()) {
        out.push_back({Bytes(cursor.key().begin(), cursor.key().end()), cursor.row()});
    }
    return out;
}

bool same(const std::vector<Entry>& a, const std::vector<Entry>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].key != b[i].key || a[i].row.page != b[i].row.page ||
            a[i].row.row != b[i].row.row) {
            return false;
        }
    }
    return true;
}

TEST(IndexPage, WrittenPageReadsBackWithItsSharedPrefix) {
    for (const bool leaf : {true, false}) {
        SCOPED_TRACE(leaf ? "leaf" : "intermediate");
        // The neighbours and the tail have different numbers, so that fields mixed up with each
        // other would show.
        ip::PageImage image{leaf, kOwner, 7, 9, leaf ? 0u : 11u, {}};
        const Bytes common{0x7F, 0x4A, 0x4C, 0x4D};
        for (uint8_t i = 0; i < 50; ++i) {
            Bytes key = common;
            // The fifth byte differs from key to key, which ends the shared prefix at four bytes
            // although the sixth is the same again in all of them.
            key.push_back(static_cast<uint8_t>(0x10 + i));
            key.push_back(0x01);
            image.entries.push_back(
                ip::makeEntry(key, RowPointer{0x012345u + i, i}, 0x01020304u + i, leaf));
        }
        PageBytes bytes{};
        ip::writePage(image, bytes);
        ip::Page p;
        p.load(bytes, 5, "mem.mdb");
        EXPECT_EQ(p.leaf(), leaf);
        EXPECT_EQ(p.owner(), kOwner);
        EXPECT_EQ(p.prev(), 7u);
        EXPECT_EQ(p.next(), 9u);
        EXPECT_EQ(p.tail(), leaf ? 0u : 11u);
        EXPECT_EQ(p.prefixLength(), common.size());
        const size_t stored = ip::storedSize(image.entries, leaf);
        // The prefix is stored once and left out of each entry. A leaf entry is 6 key bytes and 4
        // for the row, giving 50 * (10 - 4) + 4 = 304; the 4 bytes of a child number make it 50 *
        // (14 - 4) + 4 = 504.
        EXPECT_EQ(stored,
                  image.entries.size() * (image.entries[0].size() - common.size()) + common.size());
        EXPECT_EQ(bytes[ip::kOffsetFreeSpace] | (bytes[ip::kOffsetFreeSpace + 1] << 8),
                  static_cast<int>(ip::kEntryArea - stored));
        ASSERT_EQ(p.size(), image.entries.size());
        for (size_t i = 0; i < p.size(); ++i) {
            const ip::Entry e = p.entry(i);
            // Encoding the entry again compares everything at once, including the prefix that
            // reading had to put back.
            EXPECT_EQ(ip::makeEntry(e.key, e.row, e.child, leaf), image.entries[i]);
        }
    }
}

TEST(IndexPage, RefusesEntriesThatDoNotFit) {
    ip::PageImage image;
    // One byte too many. Prefix sharing cannot help a lone entry, since its prefix has to be
    // stored as well.
    image.entries.push_back(Bytes(ip::kEntryArea + 1, 0x55));
    PageBytes bytes{};
    EXPECT_THROW(ip::writePage(image, bytes), jet::Error);
    image.entries = {Bytes{1, 2, 3, 4}};  // a row pointer and no key
    EXPECT_THROW(ip::writePage(image, bytes), jet::Error);
}

TEST(IndexCursor, WalksAndSeeksTreesOfEveryShape) {
    const std::vector<Entry> entries = sampleEntries();
    struct Shape {
        const char* name;
        size_t perPage;
        bool tail;
    };
    // At 8 a page the four leaves hang directly under the root and the run of 20s lies within one
    // leaf. At 4 a page it covers entries 10 to 15 on leaves 3 and 4, so a seek for 20 must choose
    // the earlier of two children whose entries both have key 20.
    for (const Shape& shape :
         {Shape{"two levels", 8, true}, Shape{"three levels, tails", 4, true},
          Shape{"three levels, no tails", 4, false}, Shape{"one leaf", 100, true}}) {
        SCOPED_TRACE(shape.name);
        const MemFile f = build(entries, shape.perPage, shape.tail);
        jet::IndexCursor cursor = f.cursor();
        EXPECT_TRUE(same(walk(cursor), entries));
        cursor.reset();
        EXPECT_TRUE(same(walk(cursor), entries)) << "a reset walk sees it all again";

        struct Seek {
            int32_t key;
            size_t first;  // index into entries of the first entry found; size() = none
        };
        // entries: 0..9 are keys 0..18, 10..15 are key 20 (rows 0..5), 16.. are 22..38.
        for (const Seek s : {Seek{-5, 0}, Seek{0, 0}, Seek{1, 1}, Seek{6, 3}, Seek{19, 10},
                             Seek{20, 10}, Seek{21, 16}, Seek{38, 24}, Seek{39, 25}}) {
            SCOPED_TRACE(s.key);
            // The walk before this left the cursor at the end, so the seek has to work from any
            // position. Key 39 is past the last key and must leave nothing to walk.
            cursor.seek(longKey(s.key));
            const std::vector<Entry> rest = walk(cursor);
            EXPECT_TRUE(same(rest, std::vector<Entry>(entries.begin() + static_cast<long>(s.first),
                                                      entries.end())));
        }
    }
}

TEST(IndexCursor, EmptyIndexHasNoEntries) {
    const MemFile f = build({}, 4, true);
    jet::IndexCursor cursor = f.cursor();
    EXPECT_FALSE(cursor.next());
    cursor.seek(longKey(3));
    EXPECT_FALSE(cursor.next());
}

// A damaged tree must be reported, whichever part is damaged, by a walk from the start.
TEST(IndexCursor, DamageIsCorruptNeverAHang) {
    struct Damage {
        const char* name;
        std::function<void(MemFile&)> apply;
    };
    // The base tree: three levels over seven leaves (pages 1 to 7) of four entries each.
    const MemFile base = build(sampleEntries(), 4, true);
    const uint32_t leaf1 = 1;
    const uint32_t leaf2 = 2;
    // Page 8 in the base tree, whose children are leaves 1 to 3 and, as tail, leaf 4.
    auto firstChild = [&](const MemFile& f) { return f.load(f.root).entry(0).child; };
    const std::vector<Damage> damages = {
        {"leaf names the wrong next leaf",
         [&](MemFile& f) { f.rewrite(leaf1, [](ip::PageImage& p) { p.next = 3; }); }},
        {"leaf names the wrong previous leaf",
         [&](MemFile& f) { f.rewrite(leaf2, [](ip::PageImage& p) { p.prev = 5; }); }},
        {"first leaf names a previous leaf",
         [&](MemFile& f) { f.rewrite(leaf1, [](ip::PageImage& p) { p.prev = 4; }); }},
        {"last leaf names a next leaf",
         [&](MemFile& f) {
             // Follows the chain to its end, page 7; pointing that back at page 1 closes the chain
             // into a ring.
             uint32_t last = leaf1;
             while (f.load(last).next() != 0) {
                 last = f.load(last).next();
             }
             f.rewrite(last, [](ip::PageImage& p) { p.next = 1; });
         }},
        {"child past the end of the file",
         [&](MemFile& f) {
             // Changes a middle byte of the four-byte child number. Whichever byte order it is
             // read in, the result is far beyond the 11 pages of the file.
             f.rewrite(f.root,
                       [](ip::PageImage& p) { p.entries[0][p.entries[0].size() - 2] = 0x7F; });
         }},
        {"child is page 0",
         [&](MemFile& f) {
             f.rewrite(f.root, [](ip::PageImage& p) {
                 std::fill(p.entries[0].end() - 4, p.entries[0].end(), uint8_t{0});
             });
         }},
        {"child loops back to the root",
         [&](MemFile& f) {
             const uint32_t r = f.root;
             const uint32_t mid = firstChild(f);
             f.rewrite(mid, [r](ip::PageImage& p) {
                 if (p.leaf) {
                     p.next = r;
                 } else {
                     // This branch is the one taken here: leaf 4 is replaced by the root, so going
                     // down from page 8 leads back up to page 10.
                     p.tail = r;
                 }
             });
         }},
        {"tail is the page itself",
         [&](MemFile& f) {
             const uint32_t r = f.root;
             f.rewrite(r, [r](ip::PageImage& p) { p.tail = r; });
         }},
        {"not an index page", [&](MemFile& f) { f.pages[leaf2][0] = 0x01; }},
        {"page of another table",
         [&](MemFile& f) { f.rewrite(leaf2, [](ip::PageImage& p) { p.owner = kOwner + 1; }); }},
        {"entry mask past the page",
         [&](MemFile& f) { f.pages[leaf2][ip::kOffsetMask + ip::kMaskSize - 1] |= 0x80; }},
        {"prefix longer than the first entry",
         [&](MemFile& f) {
             // At least 4095 in either byte order, far more than any entry on this leaf holds.
             f.pages[leaf2][ip::kOffsetPrefix] = 0xFF;
             f.pages[leaf2][ip::kOffsetPrefix + 1] = 0x0F;
         }},
        {"entry shorter than a row pointer",
         [&](MemFile& f) {
             // Clears the prefix length and the whole mask, so that the bit set next is the only
             // entry end on the page. Three bytes are one short of a row pointer.
             std::fill(&f.pages[leaf2][ip::kOffsetPrefix], &f.pages[leaf2][ip::kOffsetEntries],
                       uint8_t{0});
             f.pages[leaf2][ip::kOffsetMask] = 0x08;  // one entry of 3 bytes
         }},
        {"entries out of order on a page",
         [&](MemFile& f) {
             // Keys 8, 10, 12, 14 become 12, 10, 8, 14. The last entry stays in place and still
             // agrees with the parent, so only the order within the page is wrong.
             f.rewrite(leaf2, [](ip::PageImage& p) { std::swap(p.entries[0], p.entries[2]); });
         }},
        {"entries out of order across pages",
         [&](MemFile& f) {
             f.rewrite(leaf2, [](ip::PageImage& p) {
                 // The leaf itself stays sorted, as -1, 10, 12, 14. The fault shows only against
                 // the last key of leaf 1, which is 6.
                 p.entries[0] = ip::makeEntry(longKey(-1), RowPointer{1, 0}, 0, true);
             });
         }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        MemFile f = base;
        d.apply(f);
        try {
            // Made inside the try block, so an error counts whether it comes from the constructor
            // or from next().
            jet::IndexCursor cursor = f.cursor();
            size_t steps = 0;
            while (cursor.next()) {
                // The tree has 25 entries, so the limit is reached only by a walk that goes round
                // in circles, which then fails instead of hanging the test.
                ASSERT_LT(++steps, 1000u) << "the walk does not end";
            }
            ADD_FAILURE() << "no error";
        } catch (const jet::Error& e) {
            EXPECT_EQ(e.number(), jet::err::kCorrupt) << e.what();
        }
    }
}

TEST(IndexCursor, ShortPageIsCorrupt) {
    std::vector<uint8_t> shortPage(100, 0x04);
    try {
        // Page 3 lies within the stated count of 10, so the page number gives no cause for an
        // error; the 100 bytes returned for it do.
        jet::IndexCursor cursor([&](uint32_t) { return std::span<const uint8_t>(shortPage); }, 10,
                                3, "mem.mdb");
        cursor.next();
        ADD_FAILURE() << "no error";
    } catch (const jet::Error& e) {
        EXPECT_EQ(e.number(), jet::err::kCorrupt);
    }
}

}  // namespace
