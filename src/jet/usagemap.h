// jet/usagemap.h — usage maps: which pages belong to a table (or index).
//
// A usage map is a row (found through a row pointer) whose first byte gives its kind:
//   0  inline: 4 bytes first page number, then a bitmap; bit N (low bit first) set means
//      page first+N is in the map
//   1  by reference: then 4-byte page numbers of usage-map pages (type 0x05), 0 for none;
//      map page I covers pages I*32736 .. I*32736+32735 with its bitmap from byte 4 on
#pragma once

#include <cstdint>
#include <vector>

namespace jet {

class PageFile;

inline constexpr uint8_t kUsageMapPage = 0x05;

// The pages the map at ROW_POINTER lists, in ascending order. FROM_PAGE names the page
// that refers to the map (for errors). Throws kCorrupt.
std::vector<uint32_t> readUsageMap(const PageFile& file, uint32_t rowPointer, uint32_t fromPage);

// A map together with the pages it is stored on, for checks of a whole file.
struct UsageMapLayout {
    std::vector<uint32_t> pages;     // the pages it lists, ascending
    uint32_t rowPage = 0;            // the data page holding the map's row
    std::vector<uint32_t> mapPages;  // a map by reference: its usage-map pages
};

// As readUsageMap, also saying where the map is stored. With PAST_END_ALLOWED, pages past
// the end of the file are left out instead of being an error: the global usage map on
// page 1 marks the pages the file does not have yet as free (and, stored by reference,
// may name anything as the map pages for them: Access leaves stray numbers there).
UsageMapLayout readUsageMapLayout(const PageFile& file, uint32_t rowPointer, uint32_t fromPage,
                                  bool pastEndAllowed = false);

}  // namespace jet
