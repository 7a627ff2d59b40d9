// The built-in English table and the string lookup.
#include "strings/strings.h"

#include <algorithm>
#include <iterator>

namespace localize {

namespace {
struct Entry {
    std::int32_t id;
    const char16_t* text;
};
constexpr Entry kEnglish[] = {
#include "englishtable.inc"
};
}  // namespace

QString resourceNotFoundDescription(std::int32_t id) {
    return QStringLiteral("Resource with identifier '%1' not found").arg(id);
}

std::optional<QString> englishString(std::int32_t id) {
    const auto it = std::find_if(std::begin(kEnglish), std::end(kEnglish),
                                 [id](const Entry& e) { return e.id == id; });
    if (it == std::end(kEnglish)) {
        return std::nullopt;
    }
    return QString::fromUtf16(it->text);
}

std::optional<QString> lookupString(const platform::PeStringTable* module, std::int32_t id) {
    if (module != nullptr && id >= 0) {
        if (auto text = module->lookup(static_cast<std::uint32_t>(id)); text && !text->isEmpty()) {
            return text->left(kMaxResStringChars);
        }
    }
    // The program's own table: the English text.
    return englishString(id);
}

}  // namespace localize
