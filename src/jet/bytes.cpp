// jet/bytes.cpp — the error descriptions for damaged files.
#include "jet/bytes.h"

#include "jet/error.h"

namespace jet {

void throwCorrupt(const Where& where, const std::string& what) {
    std::string text = where.file ? *where.file : std::string("database");
    text += ", page " + std::to_string(where.page) + ": " + what;
    throw Error(err::kCorrupt, text);
}

void throwFileError(int32_t number, const std::string& file, const std::string& what) {
    throw Error(number, file + ": " + what);
}

}  // namespace jet
