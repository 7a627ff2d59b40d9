// base/error.h — the one failure type of the program: the engine, the SQL layer and the
// data-access objects throw it with the provider's numbers, the layers above with the run
// time's numbers (the program tells some of them apart, see the constants). A failure
// carries its number and a description that says what went wrong and where.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace base {

// Failure numbers. The first three are the Jet OLE DB provider's own, which the program
// recognises; the others are ours, chosen from the same facility so that they read like
// provider failures in the log (written there in signed decimal).
namespace err {
inline constexpr int32_t kTableNotFound = static_cast<int32_t>(0x80040E37);  // missing table
inline constexpr int32_t kNoValueGiven = static_cast<int32_t>(0x80040E10);   // unknown name
inline constexpr int32_t kMultipleStep = static_cast<int32_t>(0x80040E21);   // multi-step
inline constexpr int32_t kSyntax = static_cast<int32_t>(0x80040E14);         // bad SQL text
inline constexpr int32_t kDuplicate = static_cast<int32_t>(0x80040E4A);      // column/index exists
inline constexpr int32_t kObjectClosed = static_cast<int32_t>(0x800A0E78);   // closed object
inline constexpr int32_t kBofEof = static_cast<int32_t>(0x800A0BCD);         // no current row
inline constexpr int32_t kUnsupportedFormat = static_cast<int32_t>(0x80040E4B);  // not Jet 4
inline constexpr int32_t kCorrupt = static_cast<int32_t>(0x80040E4C);            // damaged file
inline constexpr int32_t kIo = static_cast<int32_t>(0x80040E4D);                 // OS-level I/O
inline constexpr int32_t kReadOnly = static_cast<int32_t>(0x80040E4E);           // cannot write
inline constexpr int32_t kTooLarge = static_cast<int32_t>(0x80040E4F);           // past 2 GB
inline constexpr int32_t kUnsupported = static_cast<int32_t>(0x80040E50);      // valid, not handled
inline constexpr int32_t kInvalidArgument = static_cast<int32_t>(0x800A0BB9);  // bad call
inline constexpr int32_t kCancelled = static_cast<int32_t>(0x80040E51);  // the user stopped it
// Jet refuses a change that breaks one of its rules (a duplicate key, a Null in a required
// column, a name it does not take): the provider reports these as E_FAIL with Jet's text.
inline constexpr int32_t kEngineRefused = static_cast<int32_t>(0x80004005);

// A value that does not fit its column, the provider's own number (DB_E_DATAOVERFLOW): a
// number out of range, or a text or binary value longer than the column, which Jet
// refuses with the text below rather than cut it.
inline constexpr int32_t kDataOverflow = static_cast<int32_t>(0x80040E57);
inline constexpr const char* kFieldTooSmallText =
    "The field is too small to accept the amount of data you attempted to add. Try inserting or "
    "pasting less data.";
}  // namespace err

class Error : public std::runtime_error {
  public:
    Error(int32_t number, const std::string& description)
        : std::runtime_error(description), number_(number) {}

    int32_t number() const noexcept { return number_; }
    std::string description() const { return what(); }

  private:
    int32_t number_;
};

}  // namespace base
