// jetsql/expr.cpp — Jet's value semantics and the bound expression nodes.
#include "jetsql/expr.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "base/convert.h"
#include "jet/encode_row.h"
#include "jet/error.h"
#include "jet/index_seek.h"
#include "jet/valuetext.h"
#include "jetsql/catalog.h"
#include "jetsql/jet_errors.h"
#include "jetsql/like.h"
#include "jetsql/text.h"

namespace jetsql {

namespace {

[[noreturn]] void mismatch() {
    throw jet::Error(kTypeMismatch, "Data type mismatch in criteria expression.");
}

[[noreturn]] void overflow(const char* what) {
    throw jet::Error(kDataOverflow, std::string(what));
}

bool isText(const jet::Value& v) {
    return std::holds_alternative<std::string>(v);
}

// Integral kinds, widened: Yes/No (-1 / 0), Byte, Integer, Long.
bool asInteger(const jet::Value& v, int64_t& out) {
    if (const auto* b = std::get_if<bool>(&v)) {
        out = *b ? -1 : 0;
    } else if (const auto* u8 = std::get_if<uint8_t>(&v)) {
        out = *u8;
    } else if (const auto* i16 = std::get_if<int16_t>(&v)) {
        out = *i16;
    } else if (const auto* i32 = std::get_if<int32_t>(&v)) {
        out = *i32;
    } else {
        return false;
    }
    return true;
}

// Every numeric kind as a double (dates by their serial number).
bool asDouble(const jet::Value& v, double& out) {
    int64_t i = 0;
    if (asInteger(v, i)) {
        out = static_cast<double>(i);
    } else if (const auto* c = std::get_if<jet::Currency>(&v)) {
        out = base::currencyToDouble(*c);
    } else if (const auto* f = std::get_if<float>(&v)) {
        out = static_cast<double>(*f);
    } else if (const auto* d = std::get_if<double>(&v)) {
        out = *d;
    } else if (const auto* dt = std::get_if<jet::DateTime>(&v)) {
        out = dt->days;
    } else if (const auto* dec = std::get_if<jet::Decimal>(&v)) {
        out = base::decimalToDouble(*dec);
    } else {
        return false;
    }
    return true;
}

// Text read as a number, blanks around it allowed, as Jet converts text in arithmetic
// and in comparisons with numbers.
bool parseNumber(std::string_view s, double& out) {
    s = trimBlanks(s);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    if (s.empty()) {
        return false;
    }
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

// A value in arithmetic: text is read as a number.
double numericOperand(const jet::Value& v) {
    double d = 0;
    if (asDouble(v, d)) {
        return d;
    }
    if (const auto* s = std::get_if<std::string>(&v); s && parseNumber(*s, d)) {
        return d;
    }
    mismatch();
}

int sign(double x) {
    return x < 0 ? -1 : (x > 0 ? 1 : 0);
}

template <class T>
int cmp(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// A number held exactly as sign, magnitude and decimal places: Currency (4 places),
// Decimal (its scale), the integral kinds (none) and, beside one of the first two, a
// Double or Single by its shortest decimal text. Doubles cannot hold every Currency
// (922337203685477.5807 has 19 digits), so these compare without one.
__extension__ typedef unsigned __int128 u128;
struct Exact {
    bool negative = false;
    u128 magnitude = 0;
    int places = 0;
};

bool asExact(const jet::Value& v, Exact& out) {
    int64_t i = 0;
    if (asInteger(v, i)) {
        out = {i < 0, static_cast<u128>(i < 0 ? 0 - static_cast<uint64_t>(i) : static_cast<uint64_t>(i)), 0};
    } else if (const auto* c = std::get_if<jet::Currency>(&v)) {
        const int64_t x = c->scaled;
        out = {x < 0, static_cast<u128>(x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x)), 4};
    } else if (const auto* d = std::get_if<jet::Decimal>(&v)) {
        out = {d->negative, static_cast<u128>(d->high) << 64 | d->low, d->scale};
    } else if (std::holds_alternative<double>(v) || std::holds_alternative<float>(v)) {
        // A Double or Single by the shortest text that reads back as it: what was written
        // (1.2345 equals the Currency 1.2345, though the binary fraction is a little less).
        char buf[400];
        std::to_chars_result r{};
        if (const auto* f = std::get_if<float>(&v)) {
            r = std::to_chars(buf, buf + sizeof buf, *f, std::chars_format::fixed);
        } else {
            r = std::to_chars(buf, buf + sizeof buf, std::get<double>(v), std::chars_format::fixed);
        }
        jet::Decimal dec;
        if (r.ec != std::errc() || !parseDecimalText(std::string_view(buf, r.ptr), dec)) {
            return false;  // too large, too small or not a number: compared as doubles
        }
        return asExact(dec, out);
    } else {
        return false;
    }
    if (out.magnitude == 0) {
        out.negative = false;
    }
    return true;
}

int compareExact(const Exact& a, const Exact& b) {
    if (a.negative != b.negative) {
        return a.negative ? -1 : 1;
    }
    // Bring both to the same places; a magnitude that would pass 128 bits is larger than
    // the other, which holds at most 96.
    u128 x = a.magnitude;
    u128 y = b.magnitude;
    constexpr u128 kMax = ~static_cast<u128>(0) / 10;
    int r = 0;
    for (int p = a.places; p < b.places && r == 0; ++p) {
        if (x > kMax) {
            r = 1;
        }
        x *= 10;
    }
    for (int p = b.places; p < a.places && r == 0; ++p) {
        if (y > kMax) {
            r = -1;
        }
        y *= 10;
    }
    if (r == 0) {
        r = x < y ? -1 : (y < x ? 1 : 0);
    }
    return a.negative ? -r : r;
}

// 0 = not comparable; otherwise the result + 2 (so -1, 0, 1 map to 1, 2, 3).
int tryCompare(const jet::Value& a, const jet::Value& b) {
    if (isText(a) && isText(b)) {
        return compareText(std::get<std::string>(a), std::get<std::string>(b)) + 2;
    }
    int64_t ia = 0;
    int64_t ib = 0;
    if (asInteger(a, ia) && asInteger(b, ib)) {
        return cmp(ia, ib) + 2;
    }
    const bool money = std::holds_alternative<jet::Currency>(a) ||
                       std::holds_alternative<jet::Currency>(b) ||
                       std::holds_alternative<jet::Decimal>(a) ||
                       std::holds_alternative<jet::Decimal>(b);
    if (money) {
        Exact ea;
        Exact eb;
        if (asExact(a, ea) && asExact(b, eb)) {
            return compareExact(ea, eb) + 2;
        }
    }
    double da = 0;
    double db = 0;
    const bool na = asDouble(a, da);
    const bool nb = asDouble(b, db);
    if (na && nb) {
        return cmp(da, db) + 2;
    }
    if (na && isText(b)) {
        return parseNumber(std::get<std::string>(b), db) ? cmp(da, db) + 2 : 0;
    }
    if (nb && isText(a)) {
        return parseNumber(std::get<std::string>(a), da) ? cmp(da, db) + 2 : 0;
    }
    if (const auto* ba = std::get_if<jet::Bytes>(&a)) {
        if (const auto* bb = std::get_if<jet::Bytes>(&b)) {
            const size_t n = std::min(ba->size(), bb->size());
            const int c = n ? std::memcmp(ba->data(), bb->data(), n) : 0;
            return (c != 0 ? sign(c) : cmp(ba->size(), bb->size())) + 2;
        }
    }
    const auto* ga = std::get_if<jet::Guid>(&a);
    const auto* gb = std::get_if<jet::Guid>(&b);
    if (ga || gb) {
        // A GUID against its text ('{...}'), as Jet compares a GUID column with one.
        jet::Guid parsed;
        if (!ga && isText(a) && parseGuidText(std::get<std::string>(a), parsed)) {
            ga = &parsed;
        } else if (!gb && isText(b) && parseGuidText(std::get<std::string>(b), parsed)) {
            gb = &parsed;
        }
        if (ga && gb) {
            return sign(std::memcmp(ga->bytes.data(), gb->bytes.data(), 16)) + 2;
        }
    }
    return 0;
}

// = without building folded copies in the common text case.
bool equalValues(const jet::Value& a, const jet::Value& b) {
    if (isText(a) && isText(b)) {
        return textEqual(std::get<std::string>(a), std::get<std::string>(b));
    }
    const int r = tryCompare(a, b);
    if (r == 0) {
        mismatch();
    }
    return r == 2;
}

}  // namespace

Truth truthOf(const jet::Value& v) {
    if (jet::isNull(v)) {
        return Truth::Null;
    }
    if (const auto* b = std::get_if<bool>(&v)) {
        return *b ? Truth::True : Truth::False;
    }
    double d = numericOperand(v);
    return d != 0 ? Truth::True : Truth::False;
}

int compareValues(const jet::Value& a, const jet::Value& b) {
    const int r = tryCompare(a, b);
    if (r == 0) {
        mismatch();
    }
    return r - 2;
}

int compareForSort(const jet::Value& a, const jet::Value& b) {
    const bool na = jet::isNull(a);
    const bool nb = jet::isNull(b);
    if (na || nb) {
        return na == nb ? 0 : (na ? -1 : 1);
    }
    const int r = tryCompare(a, b);
    if (r != 0) {
        return r - 2;
    }
    return cmp(a.index(), b.index());
}

void appendGroupKey(const jet::Value& v, std::string& out) {
    auto appendLength = [&out](size_t n) {
        const auto n32 = static_cast<uint32_t>(n);
        out.append(reinterpret_cast<const char*>(&n32), sizeof n32);
    };
    double d = 0;
    if (jet::isNull(v)) {
        out.push_back('\0');
    } else if (const auto* s = std::get_if<std::string>(&v)) {
        thread_local std::string folded;
        foldCaseInto(*s, folded);
        out.push_back('\1');
        appendLength(folded.size());
        out += folded;
    } else if (asDouble(v, d)) {
        d += 0.0;  // -0 and 0 group together
        out.push_back('\2');
        out.append(reinterpret_cast<const char*>(&d), sizeof d);
    } else if (const auto* b = std::get_if<jet::Bytes>(&v)) {
        out.push_back('\3');
        appendLength(b->size());
        out.append(b->begin(), b->end());
    } else if (const auto* g = std::get_if<jet::Guid>(&v)) {
        out.push_back('\4');
        out.append(g->bytes.begin(), g->bytes.end());
    }
}

jet::Currency toCurrency(const jet::Value& v) {
    int64_t whole = 0;
    if (asInteger(v, whole)) {
        return jet::Currency{whole * 10000};
    }
    if (const auto* c = std::get_if<jet::Currency>(&v)) {
        return *c;
    }
    // Every other kind goes through its exact decimal text: a Decimal's digits, text as
    // written, a Double or Single by the shortest text that reads back as it (so 0.1 is
    // 0.1000, not the binary fraction's 0.1000000000000000055...).
    std::string text;
    if (const auto* s = std::get_if<std::string>(&v)) {
        text = *s;
    } else if (const auto* dec = std::get_if<jet::Decimal>(&v)) {
        text = jet::formatDecimal(*dec);
    } else {
        char buf[64];
        std::to_chars_result r{};
        if (const auto* f = std::get_if<float>(&v)) {
            r = std::to_chars(buf, buf + sizeof buf, *f);
        } else {
            double d = 0;
            if (!asDouble(v, d)) {
                mismatch();
            }
            if (!std::isfinite(d)) {
                overflow("Overflow: the value does not fit a Currency column.");
            }
            r = std::to_chars(buf, buf + sizeof buf, d);
        }
        text.assign(buf, r.ptr);
    }
    int64_t scaled = 0;
    switch (parseCurrencyText(text, scaled)) {
        case CurrencyText::Ok:
            return jet::Currency{scaled};
        case CurrencyText::OutOfRange:
            overflow("Overflow: the value does not fit a Currency column.");
        case CurrencyText::NotANumber:
            break;
    }
    mismatch();
}

jet::Value convertForColumn(const jet::Value& v, jet::ColumnType type, uint16_t size) {
    using jet::ColumnType;
    if (jet::isNull(v)) {
        return v;
    }
    auto wholeNumber = [&](double lo, double hi) {
        const double r = std::nearbyint(numericOperand(v));  // half to even, as Jet rounds
        if (!(r >= lo && r <= hi)) {
            overflow("Overflow: the value does not fit the column.");
        }
        return r;
    };
    switch (type) {
        case ColumnType::Text:
        case ColumnType::Memo: {
            std::string s = valueToText(v);
            // Jet refuses a text longer than its column (in UTF-16 units) instead of
            // cutting it.
            if (type == ColumnType::Text && size > 0 && jet::textUnits(s) > size) {
                throw jet::Error(jet::err::kDataOverflow, jet::err::kFieldTooSmallText);
            }
            return s;
        }
        case ColumnType::Boolean:
            return truthOf(v) == Truth::True;
        case ColumnType::Byte:
            return static_cast<uint8_t>(wholeNumber(0, 255));
        case ColumnType::Integer:
            return static_cast<int16_t>(wholeNumber(-32768, 32767));
        case ColumnType::Long:
            return static_cast<int32_t>(wholeNumber(-2147483648.0, 2147483647.0));
        case ColumnType::Currency:
            return toCurrency(v);
        case ColumnType::Single: {
            const double x = numericOperand(v);
            if (std::fabs(x) > static_cast<double>(std::numeric_limits<float>::max())) {
                overflow("Overflow: the value does not fit a Single column.");
            }
            return static_cast<float>(x);
        }
        case ColumnType::Double:
            return numericOperand(v);
        case ColumnType::DateTime: {
            if (const auto* dt = std::get_if<jet::DateTime>(&v)) {
                return *dt;
            }
            double d = 0;
            if (!asDouble(v, d)) {
                mismatch();  // text dates are not read: their form depends on the locale
            }
            return jet::DateTime{d};
        }
        case ColumnType::Numeric: {
            if (const auto* dec = std::get_if<jet::Decimal>(&v)) {
                return *dec;
            }
            const double x = numericOperand(v);
            const double mag = std::nearbyint(std::fabs(x) * std::pow(10.0, 0));
            if (!(mag < 1.8e19)) {
                overflow("Overflow: the value does not fit a Decimal column.");
            }
            jet::Decimal d;
            d.low = static_cast<uint64_t>(mag);
            d.negative = x < 0 && d.low != 0;
            d.precision = 18;
            return d;
        }
        case ColumnType::Binary:
        case ColumnType::OLE: {
            if (const auto* b = std::get_if<jet::Bytes>(&v)) {
                jet::Bytes out = *b;
                if (type == ColumnType::Binary && size > 0 && out.size() > size) {
                    out.resize(size);
                }
                return out;
            }
            if (const auto* s = std::get_if<std::string>(&v)) {
                return jet::Bytes(s->begin(), s->end());
            }
            mismatch();
        }
        case ColumnType::GUID: {
            if (std::holds_alternative<jet::Guid>(v)) {
                return v;
            }
            // Jet takes a GUID's text, "{...}", for a GUID column.
            jet::Guid g;
            if (const auto* s = std::get_if<std::string>(&v); s && parseGuidText(*s, g)) {
                return g;
            }
            mismatch();
        }
    }
    mismatch();
}

namespace {

// A Decimal's magnitude is 96 bits (Jet stores 128): one 128-bit number (u128) holds it.

u128 decimalMagnitude(const jet::Decimal& d) {
    return static_cast<u128>(d.high) << 64 | d.low;
}

// V as a Decimal of SCALE places, rounded half to even; PRECISION digits at most.
jet::Value toDecimal(const jet::Value& v, uint8_t precision, uint8_t scale) {
    u128 limit = 1;
    for (uint8_t i = 0; i < precision; ++i) {
        limit *= 10;
    }
    u128 magnitude = 0;
    bool negative = false;
    int64_t whole = 0;
    if (const auto* dec = std::get_if<jet::Decimal>(&v)) {
        magnitude = decimalMagnitude(*dec);
        negative = dec->negative;
        for (int s = dec->scale; s < scale; ++s) {
            if (magnitude >= limit) {
                throw jeterr::decimalPrecision();
            }
            magnitude *= 10;
        }
        for (int s = dec->scale; s > scale; --s) {
            const u128 rest = magnitude % 10;
            magnitude /= 10;
            if (rest > 5 || (rest == 5 && (magnitude & 1) != 0)) {
                ++magnitude;  // half to even, on the last digit dropped
            }
        }
    } else if (asInteger(v, whole)) {
        negative = whole < 0;
        magnitude = negative ? 0 - static_cast<uint64_t>(whole) : static_cast<uint64_t>(whole);
        for (uint8_t s = 0; s < scale && magnitude < limit; ++s) {
            magnitude *= 10;
        }
    } else {
        long double x = numericOperand(v);
        negative = x < 0;
        x = std::fabs(x);
        for (uint8_t s = 0; s < scale; ++s) {
            x *= 10;
        }
        x = std::nearbyint(x);
        if (!(x < 1e29L)) {
            throw jeterr::decimalPrecision();
        }
        magnitude = static_cast<u128>(x);
    }
    if (magnitude >= limit) {
        throw jeterr::decimalPrecision();
    }
    jet::Decimal d;
    d.high = static_cast<uint64_t>(magnitude >> 64);
    d.low = static_cast<uint64_t>(magnitude);
    d.precision = precision;
    d.scale = scale;
    d.negative = negative && magnitude != 0;
    return d;
}

}  // namespace

jet::Value convertForColumn(const jet::Value& v, const ColumnInfo& column) {
    if (column.type == jet::ColumnType::Numeric && !jet::isNull(v) && column.precision > 0) {
        return toDecimal(v, column.precision, column.scale);
    }
    return convertForColumn(v, column.type, column.size);
}

// ---- nodes ----

namespace {

class Literal : public BoundExpr {
  public:
    explicit Literal(jet::Value v) : value(std::move(v)) {}
    const jet::Value& eval(Row, jet::Value&) const override { return value; }
    jet::Value value;
};

class ColumnRef : public BoundExpr {
  public:
    explicit ColumnRef(size_t i) : index(i) {}
    const jet::Value& eval(Row row, jet::Value&) const override { return row[index]; }
    size_t index;
};

jet::Value integerResult(int64_t r) {
    if (r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max()) {
        return static_cast<int32_t>(r);
    }
    return static_cast<double>(r);
}

class Unary : public BoundExpr {
  public:
    Unary(UnaryOp o, BoundExprPtr a) : op(o), arg(std::move(a)) {}
    const jet::Value& eval(Row row, jet::Value& scratch) const override {
        jet::Value tmp;
        const jet::Value& a = arg->eval(row, tmp);
        if (jet::isNull(a)) {
            scratch = jet::Value{};
            return scratch;
        }
        switch (op) {
            case UnaryOp::Not: {
                scratch = truthOf(a) == Truth::False;
                return scratch;
            }
            case UnaryOp::Plus:
                scratch = isText(a) ? jet::Value(numericOperand(a)) : a;
                return scratch;
            case UnaryOp::Neg:
                break;
        }
        int64_t i = 0;
        if (asInteger(a, i)) {
            scratch = integerResult(-i);
        } else if (const auto* c = std::get_if<jet::Currency>(&a)) {
            if (c->scaled == std::numeric_limits<int64_t>::min()) {
                overflow("Overflow.");
            }
            scratch = jet::Currency{-c->scaled};
        } else if (const auto* f = std::get_if<float>(&a)) {
            scratch = -*f;
        } else if (const auto* dt = std::get_if<jet::DateTime>(&a)) {
            scratch = jet::DateTime{-dt->days};
        } else if (const auto* dec = std::get_if<jet::Decimal>(&a)) {
            jet::Decimal d = *dec;
            d.negative = !d.negative && (d.high | d.low) != 0;
            scratch = d;
        } else {
            scratch = -numericOperand(a);
        }
        return scratch;
    }
    UnaryOp op;
    BoundExprPtr arg;
};

class Binary : public BoundExpr {
  public:
    Binary(BinaryOp o, BoundExprPtr l, BoundExprPtr r)
        : op(o), left(std::move(l)), right(std::move(r)) {}

    const jet::Value& eval(Row row, jet::Value& scratch) const override {
        jet::Value tl;
        jet::Value tr;
        const jet::Value& a = left->eval(row, tl);
        const jet::Value& b = right->eval(row, tr);
        if (op == BinaryOp::Concat) {
            if (jet::isNull(a) && jet::isNull(b)) {
                scratch = jet::Value{};
                return scratch;
            }
            std::string s;
            appendValueText(a, s);
            appendValueText(b, s);
            scratch = std::move(s);
            return scratch;
        }
        if (jet::isNull(a) || jet::isNull(b)) {
            scratch = jet::Value{};
            return scratch;
        }
        switch (op) {
            case BinaryOp::Eq:
                scratch = equalValues(a, b);
                return scratch;
            case BinaryOp::Ne:
                scratch = !equalValues(a, b);
                return scratch;
            case BinaryOp::Lt:
                scratch = compareValues(a, b) < 0;
                return scratch;
            case BinaryOp::Le:
                scratch = compareValues(a, b) <= 0;
                return scratch;
            case BinaryOp::Gt:
                scratch = compareValues(a, b) > 0;
                return scratch;
            case BinaryOp::Ge:
                scratch = compareValues(a, b) >= 0;
                return scratch;
            default:
                break;
        }
        scratch = arithmetic(a, b);
        return scratch;
    }

    jet::Value arithmetic(const jet::Value& a, const jet::Value& b) const {
        if (op == BinaryOp::Add && isText(a) && isText(b)) {
            return std::get<std::string>(a) + std::get<std::string>(b);  // + joins texts
        }
        int64_t ia = 0;
        int64_t ib = 0;
        const bool ints = asInteger(a, ia) && asInteger(b, ib);
        const bool dateA = std::holds_alternative<jet::DateTime>(a);
        const bool dateB = std::holds_alternative<jet::DateTime>(b);
        switch (op) {
            case BinaryOp::Add:
            case BinaryOp::Sub: {
                if (ints) {
                    return integerResult(op == BinaryOp::Add ? ia + ib : ia - ib);
                }
                const double x = numericOperand(a);
                const double y = numericOperand(b);
                const double r = op == BinaryOp::Add ? x + y : x - y;
                // A date plus or minus a number of days is a date; the difference of
                // two dates is a number of days.
                if ((dateA || dateB) && !(dateA && dateB && op == BinaryOp::Sub)) {
                    return jet::DateTime{r};
                }
                return r;
            }
            case BinaryOp::Mul: {
                int64_t r = 0;
                if (ints && !__builtin_mul_overflow(ia, ib, &r)) {
                    return integerResult(r);
                }
                return numericOperand(a) * numericOperand(b);
            }
            case BinaryOp::Div: {
                const double y = numericOperand(b);
                if (y == 0) {
                    overflow("Division by zero.");
                }
                return numericOperand(a) / y;
            }
            case BinaryOp::IntDiv:
            case BinaryOp::Mod: {
                // Both operands are rounded to whole numbers first, as Jet's \ and Mod do.
                const double x = std::nearbyint(numericOperand(a));
                const double y = std::nearbyint(numericOperand(b));
                if (y == 0) {
                    overflow("Division by zero.");
                }
                if (!(std::fabs(x) <= 9.2e18 && std::fabs(y) <= 9.2e18)) {
                    overflow("Overflow.");  // also NaN, which has no whole value
                }
                const auto xi = static_cast<int64_t>(x);
                const auto yi = static_cast<int64_t>(y);
                if (yi == -1) {
                    return integerResult(op == BinaryOp::IntDiv ? -xi : 0);
                }
                return integerResult(op == BinaryOp::IntDiv ? xi / yi : xi % yi);
            }
            case BinaryOp::Pow:
                return std::pow(numericOperand(a), numericOperand(b));
            default:
                break;
        }
        mismatch();
    }

    BinaryOp op;
    BoundExprPtr left;
    BoundExprPtr right;
};

class IsNull : public BoundExpr {
  public:
    IsNull(BoundExprPtr a, bool neg) : arg(std::move(a)), negated(neg) {}
    const jet::Value& eval(Row row, jet::Value& scratch) const override {
        jet::Value tmp;
        const bool null = jet::isNull(arg->eval(row, tmp));
        scratch = null != negated;
        return scratch;
    }
    BoundExprPtr arg;
    bool negated;
};

// AND / OR over two or more operands with Jet's three-valued logic: False AND Null is
// False, True OR Null is True, otherwise Null wins over the remaining value.
class Logical : public BoundExpr {
  public:
    Logical(bool isAnd, std::vector<BoundExprPtr> a) : andOp(isAnd), args(std::move(a)) {}
    const jet::Value& eval(Row row, jet::Value& scratch) const override {
        const Truth decisive = andOp ? Truth::False : Truth::True;
        bool sawNull = false;
        jet::Value tmp;
        for (const auto& a : args) {
            const Truth t = truthOf(a->eval(row, tmp));
            if (t == decisive) {
                scratch = !andOp;
                return scratch;
            }
            sawNull = sawNull || t == Truth::Null;
        }
        if (sawNull) {
            scratch = jet::Value{};
        } else {
            scratch = andOp;
        }
        return scratch;
    }
    bool andOp;
    std::vector<BoundExprPtr> args;
};

class Like : public BoundExpr {
  public:
    Like(BoundExprPtr v, BoundExprPtr p, bool neg)
        : value(std::move(v)), pattern(std::move(p)), negated(neg) {
        if (const jet::Value* lit = literalValue(*pattern); lit && !jet::isNull(*lit)) {
            compiled.emplace(valueToText(*lit));
        }
    }
    const jet::Value& eval(Row row, jet::Value& scratch) const override {
        jet::Value tv;
        const jet::Value& v = value->eval(row, tv);
        if (jet::isNull(v)) {
            scratch = jet::Value{};
            return scratch;
        }
        thread_local std::string text;
        text.clear();
        appendValueText(v, text);
        bool match = false;
        if (compiled) {
            match = compiled->matches(text);
        } else {
            jet::Value tp;
            const jet::Value& p = pattern->eval(row, tp);
            if (jet::isNull(p)) {
                scratch = jet::Value{};
                return scratch;
            }
            match = LikePattern(valueToText(p)).matches(text);
        }
        scratch = match != negated;
        return scratch;
    }
    BoundExprPtr value;
    BoundExprPtr pattern;
    bool negated;
    std::optional<LikePattern> compiled;
};

class Between : public BoundExpr {
  public:
    Between(BoundExprPtr v, BoundExprPtr lo, BoundExprPtr hi, bool neg)
        : value(std::move(v)), low(std::move(lo)), high(std::move(hi)), negated(neg) {}
    const jet::Value& eval(Row row, jet::Value& scratch) const override {
        jet::Value tv;
        jet::Value tl;
        jet::Value th;
        const jet::Value& v = value->eval(row, tv);
        const jet::Value* a = &low->eval(row, tl);
        const jet::Value* b = &high->eval(row, th);
        if (jet::isNull(v) || jet::isNull(*a) || jet::isNull(*b)) {
            scratch = jet::Value{};
            return scratch;
        }
        if (compareValues(*a, *b) > 0) {
            std::swap(a, b);
        }
        const bool in = compareValues(v, *a) >= 0 && compareValues(v, *b) <= 0;
        scratch = in != negated;
        return scratch;
    }
    BoundExprPtr value;
    BoundExprPtr low;
    BoundExprPtr high;
    bool negated;
};

class TextInSet : public BoundExpr {
  public:
    TextInSet(size_t c, std::vector<std::string> keys) : column(c) {
        set.reserve(keys.size());
        for (auto& k : keys) {
            set.insert(foldCase(k));
        }
    }
    const jet::Value& eval(Row row, jet::Value& scratch) const override {
        const jet::Value& v = row[column];
        if (jet::isNull(v)) {
            scratch = jet::Value{};
            return scratch;
        }
        thread_local std::string folded;
        if (const auto* s = std::get_if<std::string>(&v)) {
            foldCaseInto(*s, folded);
        } else {
            foldCaseInto(valueToText(v), folded);
        }
        scratch = set.count(folded) != 0;
        return scratch;
    }
    size_t column;
    std::unordered_set<std::string> set;
};

class NumberInSet : public BoundExpr {
  public:
    NumberInSet(size_t c, const std::vector<double>& keys) : column(c) {
        set.reserve(keys.size());
        for (double k : keys) {
            set.insert(k + 0.0);
        }
    }
    const jet::Value& eval(Row row, jet::Value& scratch) const override {
        const jet::Value& v = row[column];
        if (jet::isNull(v)) {
            scratch = jet::Value{};
            return scratch;
        }
        scratch = set.count(numericOperand(v) + 0.0) != 0;
        return scratch;
    }
    size_t column;
    std::unordered_set<double> set;
};

}  // namespace

ExprType typeOfValue(const jet::Value& v) {
    using jet::ColumnType;
    switch (v.index()) {
        case 1:
            return {ColumnType::Boolean, 0};
        case 2:
            return {ColumnType::Byte, 0};
        case 3:
            return {ColumnType::Integer, 0};
        case 4:
            return {ColumnType::Long, 0};
        case 5:
            return {ColumnType::Currency, 0};
        case 6:
            return {ColumnType::Single, 0};
        case 7:
            return {ColumnType::Double, 0};
        case 8:
            return {ColumnType::DateTime, 0};
        case 9:
            return {ColumnType::Binary, 0};
        case 11:
            return {ColumnType::GUID, 0};
        case 12:
            return {ColumnType::Numeric, 0};
        default:
            return {ColumnType::Text, 255};
    }
}

namespace {

bool isIntegralType(jet::ColumnType t) {
    return t == jet::ColumnType::Boolean || t == jet::ColumnType::Byte ||
           t == jet::ColumnType::Integer || t == jet::ColumnType::Long;
}

}  // namespace

double numberOf(const jet::Value& v) {
    return numericOperand(v);
}

jet::Value evaluate(const BoundExpr& e, Row row) {
    jet::Value scratch;
    const jet::Value& r = e.eval(row, scratch);
    if (&r == &scratch) {
        return scratch;  // moved implicitly
    }
    return jet::Value(r);
}

Truth evaluateTruth(const BoundExpr& e, Row row) {
    jet::Value scratch;
    return truthOf(e.eval(row, scratch));
}

BoundExprPtr makeLiteral(jet::Value v) {
    auto e = std::make_unique<Literal>(std::move(v));
    e->type = typeOfValue(e->value);
    return e;
}

BoundExprPtr makeColumn(size_t index, ExprType type) {
    auto e = std::make_unique<ColumnRef>(index);
    e->type = type;
    return e;
}

BoundExprPtr makeUnary(UnaryOp op, BoundExprPtr arg) {
    ExprType t = arg->type;
    if (op == UnaryOp::Not) {
        t = {jet::ColumnType::Boolean, 0};
    } else if (t.type == jet::ColumnType::Text || t.type == jet::ColumnType::Memo) {
        t = {jet::ColumnType::Double, 0};
    } else if (op == UnaryOp::Neg &&
               (t.type == jet::ColumnType::Boolean || t.type == jet::ColumnType::Byte)) {
        t = {jet::ColumnType::Integer, 0};
    }
    auto e = std::make_unique<Unary>(op, std::move(arg));
    e->type = t;
    return e;
}

BoundExprPtr makeBinary(BinaryOp op, BoundExprPtr left, BoundExprPtr right) {
    using jet::ColumnType;
    ExprType t{ColumnType::Double, 0};
    switch (op) {
        case BinaryOp::Eq:
        case BinaryOp::Ne:
        case BinaryOp::Lt:
        case BinaryOp::Le:
        case BinaryOp::Gt:
        case BinaryOp::Ge:
            t = {ColumnType::Boolean, 0};
            break;
        case BinaryOp::Concat:
            t = {ColumnType::Memo, 0};
            break;
        case BinaryOp::Add:
        case BinaryOp::Sub:
        case BinaryOp::Mul:
        case BinaryOp::IntDiv:
        case BinaryOp::Mod:
            if (isIntegralType(left->type.type) && isIntegralType(right->type.type)) {
                t = {ColumnType::Long, 0};
            } else if (op != BinaryOp::Mul && (left->type.type == ColumnType::DateTime ||
                                               right->type.type == ColumnType::DateTime)) {
                t = {ColumnType::DateTime, 0};
            }
            break;
        case BinaryOp::Div:
        case BinaryOp::Pow:
            break;
    }
    auto e = std::make_unique<Binary>(op, std::move(left), std::move(right));
    e->type = t;
    return e;
}

BoundExprPtr makeIsNull(BoundExprPtr arg, bool negated) {
    auto e = std::make_unique<IsNull>(std::move(arg), negated);
    e->type = {jet::ColumnType::Boolean, 0};
    return e;
}

BoundExprPtr makeAnd(std::vector<BoundExprPtr> args) {
    auto e = std::make_unique<Logical>(true, std::move(args));
    e->type = {jet::ColumnType::Boolean, 0};
    return e;
}

BoundExprPtr makeOr(std::vector<BoundExprPtr> args) {
    auto e = std::make_unique<Logical>(false, std::move(args));
    e->type = {jet::ColumnType::Boolean, 0};
    return e;
}

BoundExprPtr makeLike(BoundExprPtr value, BoundExprPtr pattern, bool negated) {
    auto e = std::make_unique<Like>(std::move(value), std::move(pattern), negated);
    e->type = {jet::ColumnType::Boolean, 0};
    return e;
}

BoundExprPtr makeBetween(BoundExprPtr value, BoundExprPtr low, BoundExprPtr high, bool negated) {
    auto e = std::make_unique<Between>(std::move(value), std::move(low), std::move(high), negated);
    e->type = {jet::ColumnType::Boolean, 0};
    return e;
}

BoundExprPtr makeTextInSet(size_t column, ExprType, std::vector<std::string> keys) {
    auto e = std::make_unique<TextInSet>(column, std::move(keys));
    e->type = {jet::ColumnType::Boolean, 0};
    return e;
}

BoundExprPtr makeNumberInSet(size_t column, ExprType, std::vector<double> keys) {
    auto e = std::make_unique<NumberInSet>(column, keys);
    e->type = {jet::ColumnType::Boolean, 0};
    return e;
}

bool isColumn(const BoundExpr& e, size_t& index) {
    if (const auto* c = dynamic_cast<const ColumnRef*>(&e)) {
        index = c->index;
        return true;
    }
    return false;
}

const jet::Value* literalValue(const BoundExpr& e) {
    if (const auto* l = dynamic_cast<const Literal*>(&e)) {
        return &l->value;
    }
    return nullptr;
}

namespace {

BinaryOp mirrored(BinaryOp op) {
    switch (op) {
        case BinaryOp::Lt:
            return BinaryOp::Gt;
        case BinaryOp::Le:
            return BinaryOp::Ge;
        case BinaryOp::Gt:
            return BinaryOp::Lt;
        case BinaryOp::Ge:
            return BinaryOp::Le;
        default:
            return op;
    }
}

// The column and literal a node compares, either way round; false for anything else.
bool columnAndLiteral(const BoundExpr& a, const BoundExpr& b, size_t& column,
                      const jet::Value*& literal, bool& swapped) {
    swapped = false;
    if (isColumn(a, column) && (literal = literalValue(b)) != nullptr) {
        return !jet::isNull(*literal);
    }
    if (isColumn(b, column) && (literal = literalValue(a)) != nullptr) {
        swapped = true;
        return !jet::isNull(*literal);
    }
    return false;
}

// The text of a LIKE pattern before its first wildcard or list: every text the pattern
// matches begins with it (letter case ignored).
std::string likePrefix(const std::string& pattern) {
    return pattern.substr(0, pattern.find_first_of("*?#["));
}

std::optional<jet::Narrowing> narrowingOfTerm(const BoundExpr& e) {
    using jet::SeekRange;
    size_t column = 0;
    const jet::Value* literal = nullptr;
    bool swapped = false;
    if (const auto* b = dynamic_cast<const Binary*>(&e)) {
        if (!columnAndLiteral(*b->left, *b->right, column, literal, swapped)) {
            return std::nullopt;
        }
        SeekRange r;
        switch (swapped ? mirrored(b->op) : b->op) {
            case BinaryOp::Eq:
                r.low = *literal;
                r.high = *literal;
                break;
            case BinaryOp::Lt:
            case BinaryOp::Le:
                r.high = *literal;
                break;
            case BinaryOp::Gt:
            case BinaryOp::Ge:
                r.low = *literal;
                break;
            default:
                return std::nullopt;
        }
        return jet::Narrowing{column, {std::move(r)}};
    }
    if (const auto* b = dynamic_cast<const Between*>(&e)) {
        const jet::Value* low = literalValue(*b->low);
        const jet::Value* high = literalValue(*b->high);
        if (b->negated || !isColumn(*b->value, column) || low == nullptr || high == nullptr ||
            jet::isNull(*low) || jet::isNull(*high)) {
            return std::nullopt;
        }
        try {
            if (compareValues(*low, *high) > 0) {
                std::swap(low, high);  // Jet takes the bounds in either order
            }
        } catch (const jet::Error&) {
            return std::nullopt;  // the scan reports it
        }
        return jet::Narrowing{column, {SeekRange{*low, *high, false}}};
    }
    if (const auto* l = dynamic_cast<const Like*>(&e)) {
        const jet::Value* pattern = literalValue(*l->pattern);
        if (l->negated || !isColumn(*l->value, column) || pattern == nullptr ||
            !std::holds_alternative<std::string>(*pattern)) {
            return std::nullopt;
        }
        std::string prefix = likePrefix(std::get<std::string>(*pattern));
        if (prefix.empty()) {
            return std::nullopt;
        }
        return jet::Narrowing{column, {SeekRange{jet::Value(std::move(prefix)), {}, true}}};
    }
    if (const auto* t = dynamic_cast<const TextInSet*>(&e)) {
        jet::Narrowing n{t->column, {}};
        for (const std::string& key : t->set) {
            n.ranges.push_back(SeekRange{jet::Value(key), jet::Value(key), false});
        }
        return n;
    }
    if (const auto* t = dynamic_cast<const NumberInSet*>(&e)) {
        jet::Narrowing n{t->column, {}};
        for (double key : t->set) {
            n.ranges.push_back(SeekRange{jet::Value(key), jet::Value(key), false});
        }
        return n;
    }
    if (const auto* o = dynamic_cast<const Logical*>(&e); o != nullptr && !o->andOp) {
        // Either of several conditions on one column: the union of their ranges.
        std::optional<jet::Narrowing> all;
        for (const auto& arg : o->args) {
            std::optional<jet::Narrowing> n = narrowingOfTerm(*arg);
            if (!n || (all && all->column != n->column)) {
                return std::nullopt;
            }
            if (!all) {
                all = std::move(n);
            } else {
                all->ranges.insert(all->ranges.end(), n->ranges.begin(), n->ranges.end());
            }
        }
        return all;
    }
    return std::nullopt;
}

void gatherConjuncts(const BoundExpr& e, std::vector<const BoundExpr*>& out) {
    if (const auto* a = dynamic_cast<const Logical*>(&e); a != nullptr && a->andOp) {
        for (const auto& arg : a->args) {
            gatherConjuncts(*arg, out);
        }
    } else {
        out.push_back(&e);
    }
}

bool closed(const jet::Narrowing& n) {
    return std::all_of(n.ranges.begin(), n.ranges.end(),
                       [](const jet::SeekRange& r) { return r.prefix || (r.low && r.high); });
}

}  // namespace

std::vector<jet::Narrowing> narrowingsOf(const BoundExpr& where) {
    std::vector<const BoundExpr*> conjuncts;
    gatherConjuncts(where, conjuncts);
    std::vector<jet::Narrowing> out;
    for (const BoundExpr* c : conjuncts) {
        std::optional<jet::Narrowing> n = narrowingOfTerm(*c);
        if (!n) {
            continue;
        }
        // A lower end on a column and an upper end on it elsewhere (x >= a AND x < b) make
        // one range.
        if (n->ranges.size() == 1 && !n->ranges[0].prefix) {
            const jet::SeekRange& r = n->ranges[0];
            auto other = std::find_if(out.begin(), out.end(), [&](const jet::Narrowing& o) {
                return o.column == n->column && o.ranges.size() == 1 && !o.ranges[0].prefix &&
                       !o.ranges[0].low != !r.low && !o.ranges[0].high != !r.high &&
                       (!o.ranges[0].low || !o.ranges[0].high);
            });
            if (other != out.end()) {
                jet::SeekRange& o = other->ranges[0];
                if (!o.low) {
                    o.low = r.low;
                } else {
                    o.high = r.high;
                }
                continue;
            }
        }
        out.push_back(std::move(*n));
    }
    std::stable_partition(out.begin(), out.end(), closed);
    return out;
}

}  // namespace jetsql
