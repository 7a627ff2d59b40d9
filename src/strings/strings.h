// The program's texts by string id: the built-in English table (ids 1000 to 1057, from
// resources/strings/english.rc) and the lookup in a language module with its fallback.
#pragma once

#include "platform/peresources.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace localize {

inline constexpr std::int32_t kFirstStringId = 1000;
inline constexpr std::int32_t kLastStringId = 1057;

// A text longer than this is cut: the lookup reads into a buffer of 1200 wide characters,
// one of them the terminator.
inline constexpr qsizetype kMaxResStringChars = 1199;

// The run-time error a missing string raises, with its description.
inline constexpr std::int32_t kResourceNotFoundError = 326;
QString resourceNotFoundDescription(std::int32_t id);

// The English text of id; none outside the table.
std::optional<QString> englishString(std::int32_t id);

// The text of id in the language module (its first 1199 characters), else the English
// text; none when neither has the id (the caller reports that). module may be null: no
// module is loaded.
std::optional<QString> lookupString(const platform::PeStringTable* module, std::int32_t id);

}  // namespace localize
