// app/utilities_version.h — the probe of the installed server product (module Utilities):
// getVersion reads the product's version from the machine registry, from the current
// product key when it exists, otherwise from the key of the product's former maker. A
// MajorVersion above 0 means the server product is installed on this machine.
//
// The machine store is read once per call of getVersion. A store file that is present but
// damaged is read as far as it is valid; each statement that could not be read, and a file
// that could not be read at all, is logged as a warning under "[Utilities]getVersion". A
// missing store file is the ordinary state of a workstation and is not logged.
#pragma once

#include "applog/runtimeerrors.h"
#include "platform/regstore.h"

#include <QString>

#include <cstdint>

namespace app {

struct ProductVersion {
    std::int16_t MajorVersion = 0;  // 0 when no product is found
    std::int16_t MinorVersion = 0;
    std::int16_t ReleaseVersion = 0;
    std::int16_t BuildVersion = 0;
    QString Version;  // the version as text
};

// The current product's key, as the probe opens it (no trailing backslash) and as it
// reads its values (with one).
inline constexpr const char* kProductKey = "Software\\Korvell Systems\\Korvell Vantor";
inline constexpr const char* kProductValuesKey = "Software\\Korvell Systems\\Korvell Vantor\\";
// The former maker's key.
inline constexpr const char* kFormerMakerKey = "Software\\Selvane\\";

// The failure of a number that does not fit its 16-bit field, the run time's "Overflow".
using applog::kOverflow;

// True when the current product key can be opened for reading.
bool isConnection(const platform::RegStore& registry);

// The installed product's version; all numbers 0 when nothing is found.
ProductVersion getVersion();

}  // namespace app
