// app/registryapi.h — RegistryAPI: the two reads of the machine registry the product probe
// needs, over the machine store (platform/regstore.h). The registry is only ever read.
//
// The caller passes the store it has read, so that one probe reads the store file once and
// sees one consistent snapshot even if the file changes meanwhile.
#pragma once

#include "base/value.h"
#include "platform/regstore.h"

#include <QString>

#include <cstdint>

namespace app {

// The registry's root keys. The store stands for HKEY_LOCAL_MACHINE only; under any other
// root no key can be opened.
inline constexpr std::uint32_t HKEY_CURRENT_USER = 0x80000001;
inline constexpr std::uint32_t HKEY_LOCAL_MACHINE = 0x80000002;

// Value types getKeyValue reads, by the registry's own codes.
inline constexpr std::int16_t REG_SZ = 1;
inline constexpr std::int16_t REG_DWORD = 4;

// The failure of a value type getKeyValue does not read.
inline constexpr std::int32_t kUnsupportedValueType = 1001;

// The longest text a REG_SZ read takes, its terminating NUL included: a longer value does
// not fit the read buffer and cannot be read.
inline constexpr qsizetype kTextValueBuffer = 1024;

// True when the key path under the root can be opened for reading.
bool keyExists(const platform::RegStore& registry, std::uint32_t root, const QString& path);

// One value of the key, or `defaultValue` when the key cannot be opened or the value cannot
// be read: it is missing, of another type than asked, a REG_DWORD not of four bytes, a text
// without any data or longer than the read buffer.
//   REG_SZ:    the text up to its terminating NUL, as UTF-8 text;
//   REG_DWORD: the 32-bit value as a signed Long, as the registry API hands it to a Long.
// Any other type throws base::Error(kUnsupportedValueType, "Unsupported value type") once the
// key is open; the caller's failure form logs it.
base::Value getKeyValue(const platform::RegStore& registry, std::uint32_t root, const QString& path,
                        const QString& valueName, std::int16_t valueType,
                        const base::Value& defaultValue);

}  // namespace app
