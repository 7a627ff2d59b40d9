// Parser and lookups of the machine registry store (format described in regstore.h).
#include "platform/regstore.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace platform {

namespace {

// A registry export of a machine is a few megabytes at most; anything far larger is not
// a store we should hold in memory.
constexpr qint64 kMaxStoreBytes = 64 * 1024 * 1024;

// The header must match one of these two texts exactly, case included, once surrounding blanks are
// trimmed. Which one matched also decides how hex data of string types is read later.
constexpr const char* kHeaderV4 = "REGEDIT4";
constexpr const char* kHeaderV5 = "Windows Registry Editor Version 5.00";

// Key paths and value names go through this both when the parser stores them and when a lookup
// searches for them. The maps compare plain strings, so a path or name that skipped this step on
// one side would not be found.
QString fold(const QString& s) {
    return s.toCaseFolded();
}

// Drops the leading and trailing backslashes that the registry ignores.
QString trimBackslashes(const QString& path) {
    // Both loops stop when the ends meet, so an empty path or one made of backslashes alone gives
    // an empty string, which stands for the root. Backslashes inside the path stay: "\Software\A\"
    // becomes "Software\A".
    qsizetype begin = 0;
    qsizetype end = path.size();
    while (begin < end && path[begin] == u'\\') {
        ++begin;
    }
    while (end > begin && path[end - 1] == u'\\') {
        --end;
    }
    return path.mid(begin, end - begin);
}

// Adds a UTF-16LE code unit to a byte array.
void appendUnit(QByteArray& out, char16_t unit) {
    // The low byte goes first: U+20AC is appended as AC 20.
    out.append(static_cast<char>(unit & 0xFF));
    out.append(static_cast<char>(unit >> 8));
}

// Characters outside the 16-bit range pass through as their two surrogate units. With terminate
// set the result is two bytes longer than the text needs, so "A" gives 41 00 00 00 and an empty
// text gives 00 00.
QByteArray toUtf16Le(const QString& text, bool terminate) {
    QByteArray out;
    out.reserve((text.size() + 1) * 2);
    for (QChar c : text) {
        appendUnit(out, c.unicode());
    }
    if (terminate) {
        appendUnit(out, 0);
    }
    return out;
}

// Turns file bytes into text by the byte-order mark; without one, UTF-8 when the bytes
// are valid UTF-8, else 8-bit Latin-1 (the ANSI text of a REGEDIT4 file).
QString decodeStore(const QByteArray& bytes, QString* problem) {
    // Unsigned bytes are needed here: where char is signed, a plain char holding FF would compare
    // as -1 and no byte-order mark would match.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    // A decoding error does not stop the work: it sets the problem text, and the decoded text,
    // with replacement characters at the bad places, is still returned and parsed.
    auto decodeWith = [&](QStringConverter::Encoding enc, qsizetype skip) {
        QStringDecoder decoder(enc, QStringConverter::Flag::Stateless);
        QString text = decoder(QByteArrayView(bytes).sliced(skip));
        if (decoder.hasError()) {
            *problem = QStringLiteral("the file has bytes that are not valid text");
        }
        return text;
    };
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        if (n % 2 != 0) {
            *problem = QStringLiteral("the UTF-16 file has an odd number of bytes");
        }
        return decodeWith(QStringConverter::Utf16LE, 2);
    }
    if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        if (n % 2 != 0) {
            *problem = QStringLiteral("the UTF-16 file has an odd number of bytes");
        }
        return decodeWith(QStringConverter::Utf16BE, 2);
    }
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        return decodeWith(QStringConverter::Utf8, 3);
    }
    // No mark was found, so strict decoding serves as the test. Plain ASCII passes it. A lone E9
    // followed by an ASCII letter fails, and the whole file is then read as Latin-1, where E9 is
    // "é". That fallback accepts any byte and therefore sets no problem.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    return QString::fromLatin1(bytes);
}

// Gives 0 to 15, or -1 for anything else. The ranges are ASCII, so digits of other scripts, which
// QChar counts as digits, are refused.
int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    return -1;
}

// Reads 1 to maxDigits hex digits as the whole of s.
std::optional<std::uint64_t> parseHex(QStringView s, qsizetype maxDigits) {
    // Empty input is refused rather than read as 0. The length limit is what keeps the result in
    // range: 8 digits give at most FFFFFFFF and 2 digits at most FF, so callers can narrow the
    // value without loss. More than 16 digits would overflow the 64-bit sum.
    if (s.isEmpty() || s.size() > maxDigits) {
        return std::nullopt;
    }
    std::uint64_t v = 0;
    for (QChar c : s) {
        const int d = hexDigit(c);
        if (d < 0) {
            return std::nullopt;
        }
        v = v * 16 + static_cast<std::uint64_t>(d);
    }
    return v;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Values

std::optional<std::uint32_t> RegValue::dword() const {
    // Data from a hex(4) line can have any length, so the size is tested as well as the type
    // before the bytes are indexed.
    if (type != kRegDword || data.size() != 4) {
        return std::nullopt;
    }
    std::uint32_t v = 0;
    // Starts at the highest byte because the data is little-endian: 0A 01 00 00 builds up as 0, 0,
    // 1, then 0x10A. The cast to unsigned char stops bytes of 80 and above from being
    // sign-extended over the higher bits.
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(data[i]);
    }
    return v;
}

std::optional<std::uint64_t> RegValue::qword() const {
    if (type != kRegQword || data.size() != 8) {
        return std::nullopt;
    }
    std::uint64_t v = 0;
    // The same walk from the highest byte down as in dword(), over eight bytes.
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(data[i]);
    }
    return v;
}

namespace {
// The UTF-16LE code units of string data; an odd last byte is not a unit and is dropped.
std::u16string unitsOf(const QByteArray& data) {
    std::u16string units;
    units.reserve(static_cast<std::size_t>(data.size() / 2));
    // Testing i + 1 keeps the second read inside the data when the size is odd: of three bytes, 0
    // and 1 form a unit and byte 2 is left out.
    for (qsizetype i = 0; i + 1 < data.size(); i += 2) {
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                              (static_cast<unsigned char>(data[i + 1]) << 8)));
    }
    return units;
}
}  // namespace

std::optional<QString> RegValue::text() const {
    if (type != kRegSz && type != kRegExpandSz) {
        return std::nullopt;
    }
    const std::u16string units = unitsOf(data);
    // Without a NUL, find gives npos and substr then takes all units, so hex data that lacks its
    // terminator still yields its full text. Empty data gives an empty string, not nullopt.
    const std::size_t end = units.find(u'\0');
    return QString::fromStdU16String(units.substr(0, end));
}

std::optional<QStringList> RegValue::multiString() const {
    if (type != kRegMultiSz) {
        return std::nullopt;
    }
    QStringList list;
    const std::u16string units = unitsOf(data);
    std::size_t pos = 0;
    // Units "a", NUL, "b", NUL, NUL give "a" at 0 and "b" at 2; at 4 the next NUL is at pos
    // itself, which ends the list. Anything after that empty string is ignored, and data that
    // starts with a NUL gives an empty list.
    while (pos < units.size()) {
        std::size_t end = units.find(u'\0', pos);
        // The last string may lack its NUL; it then runs to the end of the data, and pos moves
        // past the size, which ends the loop.
        if (end == std::u16string::npos) {
            end = units.size();
        }
        if (end == pos) {
            break;  // the empty string ends the list
        }
        list.append(QString::fromStdU16String(units.substr(pos, end - pos)));
        pos = end + 1;
    }
    return list;
}

// ---------------------------------------------------------------------------------------
// Parser

class RegParser {
  public:
    // Keeps a reference and writes straight into the store's private members, so the store must
    // outlive the parser.
    explicit RegParser(RegStore& store) : store_(store) {}

    // Goes through the lines once, in file order, and order matters: a later value replaces an
    // earlier one of the same name, and a deletion affects what has been read up to that point.
    // Without a known header it sets the error and leaves the store without keys.
    void run(const QString& text) {
        lines_ = text.split(u'\n');
        for (QString& line : lines_) {
            if (line.endsWith(u'\r')) {
                line.chop(1);
            }
        }
        qsizetype i = 0;
        while (i < lines_.size() && lines_[i].trimmed().isEmpty()) {
            ++i;
        }
        const QString header = i < lines_.size() ? lines_[i].trimmed() : QString();
        if (header == QLatin1String(kHeaderV5)) {
            regedit4_ = false;
        } else if (header == QLatin1String(kHeaderV4)) {
            regedit4_ = true;
        } else {
            store_.error_ =
                QStringLiteral("not a registry export: the first line is neither \"%1\" nor \"%2\"")
                    .arg(QLatin1String(kHeaderV4), QLatin1String(kHeaderV5));
            return;
        }
        for (++i; i < lines_.size(); ++i) {
            // Taken before continuation lines are joined, since that moves i forward; an issue in
            // a long hex value is thus reported at the line where the statement starts.
            const int lineNo = static_cast<int>(i + 1);
            QString line = lines_[i].trimmed();
            if (line.isEmpty() || line.startsWith(u';')) {
                continue;
            }
            if (line.startsWith(u'[')) {
                section(line, lineNo);
                continue;
            }
            // A trailing backslash continues the statement (long hex values).
            while (line.endsWith(u'\\') && i + 1 < lines_.size()) {
                // The joined line is not examined on its own: even if it starts with '[' or ';' it
                // becomes part of the value. Comments and sections were dealt with above, so a
                // backslash at their end continues nothing.
                line.chop(1);
                line += lines_[++i].trimmed();
            }
            valueLine(line, lineNo);
        }
    }

  private:
    // None holds until the first section line. Skipped covers bad sections, other roots and
    // deletions. Key means that current_ names a key present in the store.
    enum class Target { None, Skipped, Key };

    void issue(int line, const QString& message) { store_.issues_.push_back({line, message}); }

    void section(const QString& line, int lineNo) {
        // Set before any check so that each early return below leaves it in place. The old target
        // must not survive, or values under this section would land in the key of the previous
        // one.
        target_ = Target::Skipped;  // values under a bad section are not applied
        if (!line.endsWith(u']')) {
            issue(lineNo, QStringLiteral("key section without closing bracket"));
            return;
        }
        QString inner = line.mid(1, line.size() - 2);
        const bool remove = inner.startsWith(u'-');
        if (remove) {
            inner.remove(0, 1);
        }
        const qsizetype slash = inner.indexOf(u'\\');
        // The root compares in upper case, so "hklm" is accepted. For "HKLM\Software\A" the root
        // is "HKLM" and the rest "Software\A"; without a backslash the rest is empty and the
        // section names the root itself.
        const QString root = (slash < 0 ? inner : inner.left(slash)).toUpper();
        const QString rest = slash < 0 ? QString() : inner.mid(slash + 1);
        if (root != u"HKEY_LOCAL_MACHINE" && root != u"HKLM") {
            static const QStringList otherRoots = {QStringLiteral("HKEY_CURRENT_USER"),
                                                   QStringLiteral("HKEY_CLASSES_ROOT"),
                                                   QStringLiteral("HKEY_USERS"),
                                                   QStringLiteral("HKEY_CURRENT_CONFIG"),
                                                   QStringLiteral("HKEY_PERFORMANCE_DATA"),
                                                   QStringLiteral("HKEY_DYN_DATA"),
                                                   QStringLiteral("HKCU"),
                                                   QStringLiteral("HKCR"),
                                                   QStringLiteral("HKU"),
                                                   QStringLiteral("HKCC")};
            // Known other roots are passed over silently; an unrecognised name is reported, as it
            // may be a misspelling.
            if (!otherRoots.contains(root)) {
                issue(lineNo, QStringLiteral("unknown root key \"%1\"").arg(root));
            }
            return;  // another root: not part of the machine store
        }
        const QString path = trimBackslashes(rest);
        // Leading and trailing backslashes are gone by now, so a doubled one here means an empty
        // name between two parents.
        if (path.contains(QStringLiteral("\\\\"))) {
            issue(lineNo, QStringLiteral("empty key name in \"%1\"").arg(path));
            return;
        }
        const QString key = fold(path);
        if (remove) {
            if (key.isEmpty()) {
                issue(lineNo, QStringLiteral("the root key cannot be deleted"));
                return;
            }
            // The added backslash limits the match to real subkeys: deleting "software\a" removes
            // "software\a\b" but leaves "software\ab".
            const QString prefix = key + u'\\';
            for (auto it = store_.keys_.begin(); it != store_.keys_.end();) {
                if (it->first == key || it->first.startsWith(prefix)) {
                    // Erasing invalidates the iterator, so the loop goes on from the one erase
                    // returns. Target_ stays Skipped after a deletion, so values listed below it
                    // do not bring the key back.
                    it = store_.keys_.erase(it);
                } else {
                    ++it;
                }
            }
            return;
        }
        // The key and every parent exist, as after an import.
        store_.keys_[key];
        // For "a\b\c" this adds "a\b" at p = 3 and "a" at p = 1, then finds no more backslashes.
        // Keys that already exist keep their values. The test p > 0 also keeps p - 1 from turning
        // negative, which lastIndexOf would count from the end.
        for (qsizetype p = key.lastIndexOf(u'\\'); p > 0; p = key.lastIndexOf(u'\\', p - 1)) {
            store_.keys_[key.left(p)];
        }
        current_ = key;
        target_ = Target::Key;
    }

    // Reads a quoted string starting at s[pos] == '"'; pos ends after the closing quote.
    static std::optional<QString> quoted(const QString& s, qsizetype& pos) {
        QString out;
        for (++pos; pos < s.size(); ++pos) {
            const QChar c = s[pos];
            if (c == u'"') {
                ++pos;
                return out;
            }
            // A backslash is an escape just before another backslash or a quote; elsewhere it is
            // kept as it stands, so both "C:\\Temp" and "C:\Temp" read as C:\Temp.
            if (c == u'\\' && pos + 1 < s.size() && (s[pos + 1] == u'\\' || s[pos + 1] == u'"')) {
                out += s[++pos];
                continue;
            }
            out += c;
        }
        // The text ended before a closing quote.
        return std::nullopt;
    }

    static void skipBlanks(const QString& s, qsizetype& pos) {
        while (pos < s.size() && (s[pos] == u' ' || s[pos] == u'\t')) {
            ++pos;
        }
    }

    // The data is parsed in full before the target is looked at, so malformed values are reported
    // even under a skipped section, and nothing is stored until the whole statement has proved
    // readable.
    void valueLine(const QString& line, int lineNo) {
        qsizetype pos = 0;
        QString name;
        // The name stays empty for '@', which makes the default value the entry with the empty
        // name; a line starting with "" reaches the same entry.
        if (line.startsWith(u'@')) {
            pos = 1;
        } else if (line.startsWith(u'"')) {
            auto n = quoted(line, pos);
            if (!n) {
                issue(lineNo, QStringLiteral("value name without closing quote"));
                return;
            }
            name = *n;
        } else {
            issue(lineNo, QStringLiteral("not a key section, value or comment"));
            return;
        }
        skipBlanks(line, pos);
        if (pos >= line.size() || line[pos] != u'=') {
            issue(lineNo, QStringLiteral("value \"%1\" without '='").arg(name));
            return;
        }
        ++pos;
        skipBlanks(line, pos);
        const QString data = line.mid(pos);

        std::optional<RegValue> value;
        bool remove = false;
        if (data == u"-") {
            remove = true;
        } else if (data.startsWith(u'"')) {
            qsizetype p = 0;
            auto text = quoted(data, p);
            skipBlanks(data, p);
            // The closing quote must end the statement, apart from blanks; other text after it, a
            // comment included, makes the value malformed.
            if (!text || p != data.size()) {
                issue(lineNo, QStringLiteral("value \"%1\": malformed string").arg(name));
                return;
            }
            value = RegValue{kRegSz, toUtf16Le(*text, true)};
        } else if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            // The number may have fewer than eight digits: "dword:a" is 10. Nothing after the
            // colon is an error, not 0.
            auto v = parseHex(QStringView(data).sliced(6).trimmed(), 8);
            if (!v) {
                issue(lineNo, QStringLiteral("value \"%1\": malformed dword").arg(name));
                return;
            }
            QByteArray bytes;
            // Stores the low byte first, the order dword() reads back: 0000010a becomes 0A 01 00
            // 00.
            for (int i = 0; i < 4; ++i) {
                bytes.append(static_cast<char>((*v >> (8 * i)) & 0xFF));
            }
            value = RegValue{kRegDword, bytes};
        } else if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
            // A failure has already been reported by hexValue, so it is not reported again here.
            value = hexValue(data, name, lineNo);
            if (!value) {
                return;
            }
        } else {
            issue(lineNo, QStringLiteral("value \"%1\": unknown data \"%2\"").arg(name, data));
            return;
        }

        if (target_ == Target::None) {
            issue(lineNo, QStringLiteral("value \"%1\" outside any key section").arg(name));
            return;
        }
        if (target_ == Target::Skipped) {
            return;
        }
        // The key is present, because Target::Key is set just after section() has created it. The
        // reference avoids a second search.
        auto& values = store_.keys_[current_].values;
        if (remove) {
            // Deleting a name that is not there does nothing.
            values.erase(fold(name));
        } else {
            values[fold(name)] = std::move(*value);
        }
    }

    // "hex:aa,bb" (REG_BINARY) or "hex(N):aa,bb" (type N, hex).
    std::optional<RegValue> hexValue(const QString& data, const QString& name, int lineNo) {
        auto bad = [&](const QString& why) {
            issue(lineNo, QStringLiteral("value \"%1\": %2").arg(name, why));
            return std::optional<RegValue>();
        };
        // Skips the "hex" that the caller has already matched.
        qsizetype pos = 3;
        std::uint64_t type = kRegBinary;
        if (pos < data.size() && data[pos] == u'(') {
            const qsizetype close = data.indexOf(u')', pos);
            if (close < 0) {
                return bad(QStringLiteral("malformed hex type"));
            }
            // Takes what lies between the brackets: "hex(7)" gives type 7 and "hex(b)" gives 11.
            // Types without a RegType name are accepted too and kept with their raw bytes.
            auto t = parseHex(QStringView(data).sliced(pos + 1, close - pos - 1), 8);
            if (!t) {
                return bad(QStringLiteral("malformed hex type"));
            }
            type = *t;
            pos = close + 1;
        }
        if (pos >= data.size() || data[pos] != u':') {
            return bad(QStringLiteral("hex value without ':'"));
        }
        QStringList items = data.mid(pos + 1).split(u',');
        // Splitting empty text still gives one empty item, so "hex:" ends up with no bytes. One
        // trailing comma is allowed; an empty item elsewhere, as in "01,,02", is a malformed byte.
        if (!items.isEmpty() && items.last().trimmed().isEmpty()) {
            items.removeLast();  // nothing, or a trailing comma
        }
        QByteArray bytes;
        bytes.reserve(items.size());
        for (const QString& item : items) {
            auto b = parseHex(QStringView(item).trimmed(), 2);
            if (!b) {
                return bad(QStringLiteral("malformed hex byte \"%1\"").arg(item.trimmed()));
            }
            bytes.append(static_cast<char>(*b));
        }
        const auto t = static_cast<std::uint32_t>(type);
        // In such a file "hex(2):41,00" becomes 41 00 00 00, which text() reads as "A". Left at
        // one byte per character, 41 00 would pass for a single complete unit without its
        // terminator.
        if (regedit4_ && (t == kRegSz || t == kRegExpandSz || t == kRegMultiSz)) {
            // REGEDIT4 writes string types as 8-bit text; the registry holds them wide.
            QByteArray wide;
            for (char c : bytes) {
                appendUnit(wide, static_cast<unsigned char>(c));
            }
            bytes = wide;
        }
        return RegValue{t, bytes};
    }

    RegStore& store_;
    QStringList lines_;
    bool regedit4_ = false;
    // These two carry the section over to the value lines below it; current_ has meaning just
    // while target_ is Key.
    Target target_ = Target::None;
    QString current_;
};

// ---------------------------------------------------------------------------------------
// Store

QString RegStore::machineStorePath() {
    // An unset variable and an empty one both come back as an empty string, so both select the
    // fixed path.
    const QString env = qEnvironmentVariable(kMachineRegistryEnv);
    return env.isEmpty() ? QString::fromLatin1(kMachineRegistryPath) : env;
}

// Reads the file anew at each call and keeps no copy, so a caller with several lookups should hold
// on to the returned store.
RegStore RegStore::openMachine() {
    return load(machineStorePath());
}

// Failures come back as an empty store with its error set, so callers can do lookups without
// checking first and will find no values.
RegStore RegStore::load(const QString& path) {
    RegStore store;
    const QFileInfo info(path);
    if (!info.exists()) {
        store.error_ = QStringLiteral("registry file \"%1\" does not exist").arg(path);
        return store;
    }
    // Opening is tried for regular files alone; a directory or a device gets its own error text.
    if (!info.isFile()) {
        store.error_ = QStringLiteral("registry file \"%1\" is not a regular file").arg(path);
        return store;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        store.error_ =
            QStringLiteral("registry file \"%1\" cannot be read: %2").arg(path, file.errorString());
        return store;
    }
    // Read one byte past the limit so that a file growing while we read is still caught.
    const QByteArray bytes = file.read(kMaxStoreBytes + 1);
    if (bytes.size() > kMaxStoreBytes) {
        store.error_ = QStringLiteral("registry file \"%1\" is larger than %2 bytes")
                           .arg(path)
                           .arg(kMaxStoreBytes);
        return store;
    }
    return parse(bytes);
}

RegStore RegStore::parse(const QByteArray& bytes) {
    RegStore store;
    QString problem;
    const QString text = decodeStore(bytes, &problem);
    if (!problem.isEmpty()) {
        store.issues_.push_back({0, problem});
    }
    RegParser(store).run(text);
    return store;
}

bool RegStore::keyExists(const QString& path) const {
    const QString key = fold(trimBackslashes(path));
    // The root counts as existing even in an empty store or one that failed to load, so this
    // result for "" says nothing about whether the file was read.
    return key.isEmpty() || keys_.count(key) != 0;
}

// The result is a copy and stays valid after the store is gone. A missing key and a missing value
// both give nullopt; keyExists() tells them apart, except for the root, which has an entry here
// only when a section named it.
std::optional<RegValue> RegStore::value(const QString& path, const QString& name) const {
    const auto key = keys_.find(fold(trimBackslashes(path)));
    if (key == keys_.end()) {
        return std::nullopt;
    }
    const auto v = key->second.values.find(fold(name));
    if (v == key->second.values.end()) {
        return std::nullopt;
    }
    return v->second;
}

}  // namespace platform
