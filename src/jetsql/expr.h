// jetsql/expr.h — bound expressions and Jet's value semantics: true is -1, any non-zero
// number is true, Null makes comparisons and arithmetic Null (three-valued logic), text
// compares without regard to letter case, and `&` joins the text of its operands with
// Null contributing nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "jet/error.h"
#include "jet/value.h"

namespace jet {
struct Narrowing;  // jet/index_seek.h
}

namespace jetsql {

// Failure numbers of value conversion, the Jet OLE DB provider's own: a value that cannot
// become the type asked for ("Data type mismatch in criteria expression."), and a number
// outside its column's range.
inline constexpr int32_t kTypeMismatch = static_cast<int32_t>(0x80040E07);
inline constexpr int32_t kDataOverflow = jet::err::kDataOverflow;

// A row as expressions see it: values addressed by position. During a scan the position
// is the table's column index (only the columns an expression uses are filled in); after
// grouping it is the group's slot (group keys, then aggregate results).
using Row = std::span<const jet::Value>;

enum class Truth { False, True, Null };

// The truth of a value in a condition: Null is Null; a number is true when non-zero;
// text is read as a number (kTypeMismatch when it is none).
Truth truthOf(const jet::Value& v);

// Orders two non-null values as Jet's comparison operators do: numbers (Yes/No as -1 / 0,
// dates by their serial number) numerically, text case-insensitively, binary by bytes.
// Text against a number compares the text read as a number; kTypeMismatch when it is
// none or when the kinds cannot be compared.
int compareValues(const jet::Value& a, const jet::Value& b);

// The total order of ORDER BY and of groups: Null first, then as compareValues; values
// that compareValues cannot order fall back to their kind, so sorting never fails.
int compareForSort(const jet::Value& a, const jet::Value& b);

// Appends a key to `out` under which values that Jet groups together (equal numbers of
// any numeric kind, texts differing only in letter case, all Nulls) are equal.
void appendGroupKey(const jet::Value& v, std::string& out);

// Converts a value for storing in a column of the given type, as UPDATE and INSERT do:
// text is cut to `size` characters, numbers are rounded half to even into integer columns
// (kDataOverflow outside their range), a number or date into a date, and so on. Null
// stays Null. kTypeMismatch when the value has no form of that type.
jet::Value convertForColumn(const jet::Value& v, jet::ColumnType type, uint16_t size);
// V as Currency, converted exactly (see parseCurrencyText): kDataOverflow outside
// -922337203685477.5808 .. 922337203685477.5807, kTypeMismatch for what is no number.
// CCur and a Currency column both take it.
jet::Currency toCurrency(const jet::Value& v);

struct ColumnInfo;
// convertForColumn for a column of a table: a Decimal column also takes its precision and
// scale (the number rounded half to even to `scale` places, a number with more digits than
// `precision` refused with Jet's error); the others as above.
jet::Value convertForColumn(const jet::Value& v, const ColumnInfo& column);

// The static type of an expression's results, used for result columns.
struct ExprType {
    jet::ColumnType type = jet::ColumnType::Text;
    uint16_t size = 0;
};

// A non-null value in arithmetic, as a double: numbers, Yes/No as -1 / 0, dates by their
// serial number, text read as a number (kTypeMismatch when it is none).
double numberOf(const jet::Value& v);
// The result type a value of its kind gives (text: Text of 255).
ExprType typeOfValue(const jet::Value& v);

class BoundExpr {
  public:
    virtual ~BoundExpr() = default;
    // Evaluates on `row`. The result may refer into `row`, into the expression itself or
    // into `scratch`; it stays valid until `scratch` or `row` changes.
    virtual const jet::Value& eval(Row row, jet::Value& scratch) const = 0;
    ExprType type;
};
using BoundExprPtr = std::unique_ptr<BoundExpr>;

// The value of `e` on `row`, as an independent copy.
jet::Value evaluate(const BoundExpr& e, Row row);
// The truth of `e` on `row`.
Truth evaluateTruth(const BoundExpr& e, Row row);

// Builders used by the binder.
enum class UnaryOp { Neg, Plus, Not };
enum class BinaryOp { Eq, Ne, Lt, Le, Gt, Ge, Concat, Add, Sub, Mul, Div, IntDiv, Mod, Pow };

BoundExprPtr makeLiteral(jet::Value v);
BoundExprPtr makeColumn(size_t index, ExprType type);
BoundExprPtr makeUnary(UnaryOp op, BoundExprPtr arg);
BoundExprPtr makeBinary(BinaryOp op, BoundExprPtr left, BoundExprPtr right);
BoundExprPtr makeIsNull(BoundExprPtr arg, bool negated);
BoundExprPtr makeAnd(std::vector<BoundExprPtr> args);
BoundExprPtr makeOr(std::vector<BoundExprPtr> args);
// value [NOT] LIKE pattern (jetsql/like.h). A literal pattern is compiled once; Null on
// either side gives Null; other values are matched by their text.
BoundExprPtr makeLike(BoundExprPtr value, BoundExprPtr pattern, bool negated);
// value [NOT] BETWEEN low AND high, both ends included. Jet takes the bounds in either
// order: BETWEEN 10 AND 1 is BETWEEN 1 AND 10. Null anywhere gives Null.
BoundExprPtr makeBetween(BoundExprPtr value, BoundExprPtr low, BoundExprPtr high, bool negated);
// `column` = one of `keys`: the many-way OR of equalities against literals, looked up in
// a hash set of folded keys so that its cost does not grow with the number of keys.
// Texts are matched case-insensitively; numeric keys numerically.
BoundExprPtr makeTextInSet(size_t column, ExprType type, std::vector<std::string> keys);
BoundExprPtr makeNumberInSet(size_t column, ExprType type, std::vector<double> keys);

// What of a WHERE an index can narrow: for each conjunct that compares a column with
// literals (=, <, <=, >, >=, BETWEEN, LIKE 'prefix*', IN, and an OR of such on one
// column), the column and the values it lets through. Each is a superset of the rows
// the whole condition takes; the caller still tests the condition on every row it reads.
// Equalities first; empty when there is none.
std::vector<jet::Narrowing> narrowingsOf(const BoundExpr& where);

// Whether `e` is a column reference (and which), or a literal (and its value), for the
// binder's recognition of patterns.
bool isColumn(const BoundExpr& e, size_t& index);
const jet::Value* literalValue(const BoundExpr& e);

}  // namespace jetsql
