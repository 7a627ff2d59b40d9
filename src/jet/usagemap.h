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

}  // namespace jet
