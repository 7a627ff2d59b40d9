// jet/properties.cpp — the Required property in MSysObjects.LvProp, and a column's
// properties taken out of it (layout in properties.h).
#include "jet/properties.h"

#include <algorithm>

#include "jet/bytes.h"
#include "jet/database.h"
#include "jet/encode_row.h"
#include "jet/error.h"
#include "jet/tablereader.h"
#include "jet/text.h"

namespace jet {

namespace {

constexpr uint8_t kMagic[4] = {'M', 'R', '2', 0};
constexpr uint16_t kNamesBlock = 0x80;
constexpr uint16_t kColumnBlock = 1;
constexpr uint8_t kYesNo = 1;
constexpr uint8_t kEngineFlag = 1;

void appendName(Bytes& out, const std::string& name) {
    const Bytes ucs = encodeUcs2(name);
    const size_t at = out.size();
    out.resize(at + 2);
    put16(out.data() + at, static_cast<uint16_t>(ucs.size()));
    out.insert(out.end(), ucs.begin(), ucs.end());
}

// Appends a block of KIND whose data BODY writes.
template <class F>
void appendBlock(Bytes& out, uint16_t kind, F&& body) {
    const size_t at = out.size();
    out.resize(at + 6);
    body();
    put32(out.data() + at, static_cast<uint32_t>(out.size() - at));
    put16(out.data() + at + 4, kind);
}

std::string ucs2Text(std::span<const uint8_t> bytes) {
    std::string out;
    appendUcs2(out, bytes.data(), bytes.size());
    return out;
}

std::vector<std::string> requiredColumnsFromCatalogue(const Database& db,
                                                      const std::string& table) {
    auto objects = db.table("MSysObjects");
    const int name = objects->columnIndex("Name");
    const int type = objects->columnIndex("Type");
    const int props = objects->columnIndex("LvProp");
    if (name < 0 || type < 0 || props < 0) {
        return {};
    }
    TableReader reader(db, objects);
    std::string text;
    while (reader.next()) {
        if (!reader.text(static_cast<size_t>(name), text) || !namesEqual(text, table)) {
            continue;
        }
        const Value kind = reader.value(static_cast<size_t>(type));
        const auto* k = std::get_if<int16_t>(&kind);
        if (k == nullptr || (*k & 0x7F) != 1) {
            continue;
        }
        const Value blob = reader.value(static_cast<size_t>(props));
        const auto* bytes = std::get_if<Bytes>(&blob);
        return bytes != nullptr ? requiredColumnsIn(*bytes) : std::vector<std::string>{};
    }
    return {};
}

}  // namespace

Bytes requiredColumnsProperties(const std::vector<std::string>& columns) {
    Bytes out(kMagic, kMagic + 4);
    appendBlock(out, kNamesBlock, [&] { appendName(out, "Required"); });
    // An object's block starts with its name part: 4 length, then the name.
    auto objectName = [&](const std::string& name) {
        const size_t at = out.size();
        out.resize(at + 4);
        appendName(out, name);
        put32(out.data() + at, static_cast<uint32_t>(out.size() - at));
    };
    // The table's own block, empty, before the columns', as Access writes them.
    appendBlock(out, 0, [&] { objectName(""); });
    for (const auto& column : columns) {
        appendBlock(out, kColumnBlock, [&] {
            objectName(column);
            // Required (name 0), Yes/No, one byte: Yes.
            const uint8_t property[9] = {9, 0, kEngineFlag, kYesNo, 0, 0, 1, 0, 1};
            out.insert(out.end(), property, property + 9);
        });
    }
    return out;
}

std::vector<std::string> requiredColumnsIn(std::span<const uint8_t> blob) {
    std::vector<std::string> out;
    if (blob.size() < 4 || !std::equal(kMagic, kMagic + 4, blob.begin())) {
        return out;
    }
    std::vector<std::string> names;
    for (size_t pos = 4; pos + 6 <= blob.size();) {
        const uint32_t length = rd32(blob.data() + pos);
        const uint16_t kind = rd16(blob.data() + pos + 4);
        if (length < 6 || length > blob.size() - pos) {
            return {};
        }
        const auto body = blob.subspan(pos + 6, length - 6);
        pos += length;
        if (kind == kNamesBlock) {
            for (size_t p = 0; p + 2 <= body.size();) {
                const size_t n = rd16(body.data() + p);
                if (n > body.size() - p - 2) {
                    return {};
                }
                names.push_back(ucs2Text(body.subspan(p + 2, n)));
                p += 2 + n;
            }
            continue;
        }
        if (kind != kColumnBlock || body.size() < 6) {
            continue;
        }
        const size_t head = rd32(body.data());
        const size_t nameLength = rd16(body.data() + 4);
        if (head > body.size() || 6 + nameLength > head) {
            return {};
        }
        const std::string object = ucs2Text(body.subspan(6, nameLength));
        for (size_t p = head; p + 8 <= body.size();) {
            const size_t record = rd16(body.data() + p);
            const uint8_t type = body[p + 3];
            const size_t nameIndex = rd16(body.data() + p + 4);
            const size_t size = rd16(body.data() + p + 6);
            if (record < 8 || record > body.size() - p || 8 + size > record) {
                return {};
            }
            if (nameIndex < names.size() && namesEqual(names[nameIndex], "Required") &&
                type == kYesNo && size >= 1 && body[p + 8] != 0) {
                out.push_back(object);
            }
            p += record;
        }
    }
    return out;
}

Bytes withoutColumnProperties(std::span<const uint8_t> blob, const std::string& column) {
    const Bytes unchanged(blob.begin(), blob.end());
    if (blob.size() < 4 || !std::equal(kMagic, kMagic + 4, blob.begin())) {
        return unchanged;
    }
    Bytes out(kMagic, kMagic + 4);
    for (size_t pos = 4; pos < blob.size();) {
        if (pos + 6 > blob.size()) {
            return unchanged;
        }
        const uint32_t length = rd32(blob.data() + pos);
        const uint16_t kind = rd16(blob.data() + pos + 4);
        if (length < 6 || length > blob.size() - pos) {
            return unchanged;
        }
        const auto block = blob.subspan(pos, length);
        pos += length;
        if (kind == kColumnBlock && block.size() >= 12) {
            const size_t head = rd32(block.data() + 6);
            const size_t nameLength = rd16(block.data() + 10);
            if (head > block.size() - 6 || 6 + nameLength > head) {
                return unchanged;
            }
            if (namesEqual(ucs2Text(block.subspan(12, nameLength)), column)) {
                continue;
            }
        }
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

std::vector<std::string> requiredColumns(const Database& db, const std::string& table) {
    if (!db.hasTable("MSysObjects")) {
        return {};
    }
    try {
        return requiredColumnsFromCatalogue(db, table);
    } catch (const Error&) {
        return {};  // a damaged catalogue row or property value: no properties known
    }
}

}  // namespace jet
