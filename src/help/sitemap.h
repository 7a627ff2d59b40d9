// help/sitemap.h — the table of contents of a compiled help file: its .hhc "sitemap", an
// HTML list in which every entry is an <OBJECT type="text/sitemap"> with <param> elements
// "Name" (the title shown) and "Local" (the topic's file), and a nested <UL> after an
// entry holds its children:
//
//   <UL>
//     <LI><OBJECT type="text/sitemap"><param name="Name" value="Find">
//                                     <param name="Local" value="find.htm"></OBJECT>
//     <UL><LI><OBJECT …>…</OBJECT></UL>
//   </UL>
//
// The reader is tolerant (files written by hand often leave <LI> and </UL> out) and bounded:
// nesting deeper than kMaxDepth is flattened, and entries past kMaxEntries are dropped.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace help {

struct SitemapEntry {
    QString name;
    QString local;  // as written in the file, relative to the file's root; may be empty
    std::vector<SitemapEntry> children;
};

inline constexpr int kMaxSitemapDepth = 32;
inline constexpr int kMaxSitemapEntries = 20000;

std::vector<SitemapEntry> parseSitemap(const QByteArray& html);

// "&amp;" "&lt;" "&gt;" "&quot;" "&apos;" "&nbsp;" and numeric references; anything else
// is kept as written.
QString decodeEntities(const QString& text);

}  // namespace help
