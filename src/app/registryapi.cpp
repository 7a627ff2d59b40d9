// app/registryapi.cpp — keyExists and getKeyValue over the machine store.
#include "app/registryapi.h"

#include "base/error.h"

namespace app {

bool keyExists(const platform::RegStore& registry, std::uint32_t root, const QString& path) {
    return root == HKEY_LOCAL_MACHINE && registry.keyExists(path);
}

base::Value getKeyValue(const platform::RegStore& registry, std::uint32_t root, const QString& path,
                        const QString& valueName, std::int16_t valueType,
                        const base::Value& defaultValue) {
    if (!keyExists(registry, root, path))
        return defaultValue;
    const auto value = registry.value(path, valueName);
    switch (valueType) {
        case REG_SZ: {
            if (!value || value->type != platform::kRegSz || value->data.isEmpty())
                return defaultValue;
            // The data is UTF-16LE, two bytes a character.
            if (value->data.size() / 2 > kTextValueBuffer)
                return defaultValue;
            const auto text = value->text();
            if (!text)
                return defaultValue;
            return text->toStdString();
        }
        case REG_DWORD: {
            if (!value || value->type != platform::kRegDword)
                return defaultValue;
            const auto dword = value->dword();
            if (!dword)
                return defaultValue;
            return static_cast<std::int32_t>(*dword);
        }
        default:
            throw base::Error(kUnsupportedValueType, "Unsupported value type");
    }
}

}  // namespace app
