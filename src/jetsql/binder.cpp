// jetsql/binder.cpp — name resolution and the checks Jet makes before it runs a
// statement; also recognises the filter pattern of many ORed equalities.
#include <algorithm>
#include <set>

#include "jet/error.h"
#include "jetsql/bound.h"
#include "jetsql/functions.h"
#include "jetsql/jet_errors.h"
#include "jetsql/memory_catalog.h"
#include "jetsql/parser.h"
#include "jetsql/text.h"

namespace jetsql {

namespace {

[[noreturn]] void fail(int32_t number, const std::string& description) {
    throw jet::Error(number, description);
}

[[noreturn]] void noValue(const std::string& name) {
    // Jet takes a name it cannot resolve for a parameter, and reports the missing value.
    fail(jet::err::kNoValueGiven,
         "No value given for one or more required parameters. (Unknown name: " + name + ")");
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
    }
    return out;
}

bool aggregateKind(std::string_view name, AggregateKind& kind) {
    const std::string u = upper(name);
    static const std::pair<const char*, AggregateKind> kNames[] = {
        {"COUNT", AggregateKind::Count}, {"SUM", AggregateKind::Sum},
        {"AVG", AggregateKind::Avg},     {"MIN", AggregateKind::Min},
        {"MAX", AggregateKind::Max},     {"FIRST", AggregateKind::First},
        {"LAST", AggregateKind::Last},
    };
    for (const auto& [n, k] : kNames) {
        if (u == n) {
            kind = k;
            return true;
        }
    }
    return false;
}

// A call of one of Jet's scalar functions (jetsql/functions.h), its arguments bound by BIND.
template <class Bind>
BoundExprPtr bindScalarFunction(const ast::Expr& e, Bind&& bind) {
    if (!isScalarFunction(e.name) || e.star) {
        fail(jet::err::kSyntax, "Undefined function '" + e.name + "' in expression.");
    }
    std::vector<BoundExprPtr> args;
    for (const auto& a : e.args) {
        args.push_back(bind(*a));
    }
    return makeFunction(e.name, std::move(args));
}

bool hasAggregate(const ast::Expr& e) {
    AggregateKind k{};
    if (e.kind == ast::ExprKind::Function && aggregateKind(e.name, k)) {
        return true;
    }
    return std::any_of(e.args.begin(), e.args.end(),
                       [](const ast::ExprPtr& a) { return hasAggregate(*a); });
}

UnaryOp unaryOp(ast::Op op) {
    switch (op) {
        case ast::Op::Neg:
            return UnaryOp::Neg;
        case ast::Op::Plus:
            return UnaryOp::Plus;
        default:
            return UnaryOp::Not;
    }
}

BinaryOp binaryOp(ast::Op op) {
    switch (op) {
        case ast::Op::Eq:
            return BinaryOp::Eq;
        case ast::Op::Ne:
            return BinaryOp::Ne;
        case ast::Op::Lt:
            return BinaryOp::Lt;
        case ast::Op::Le:
            return BinaryOp::Le;
        case ast::Op::Gt:
            return BinaryOp::Gt;
        case ast::Op::Ge:
            return BinaryOp::Ge;
        case ast::Op::Concat:
            return BinaryOp::Concat;
        case ast::Op::Add:
            return BinaryOp::Add;
        case ast::Op::Sub:
            return BinaryOp::Sub;
        case ast::Op::Mul:
            return BinaryOp::Mul;
        case ast::Op::Div:
            return BinaryOp::Div;
        case ast::Op::IntDiv:
            return BinaryOp::IntDiv;
        case ast::Op::Mod:
            return BinaryOp::Mod;
        default:
            return BinaryOp::Pow;
    }
}

bool isTextType(jet::ColumnType t) {
    return t == jet::ColumnType::Text || t == jet::ColumnType::Memo;
}

bool isNumberType(jet::ColumnType t) {
    using jet::ColumnType;
    return t == ColumnType::Boolean || t == ColumnType::Byte || t == ColumnType::Integer ||
           t == ColumnType::Long || t == ColumnType::Single || t == ColumnType::Double ||
           t == ColumnType::Currency || t == ColumnType::DateTime;
}

// Resolves names against the one table of a statement.
class Scope {
  public:
    Scope(std::shared_ptr<const TableSource> table, std::string alias)
        : table_(std::move(table)), alias_(std::move(alias)) {}

    const TableSource& table() const { return *table_; }

    bool namesTable(std::string_view qualifier) const {
        return alias_.empty() ? sameName(qualifier, table_->name()) : sameName(qualifier, alias_);
    }

    size_t column(std::string_view qualifier, std::string_view name) const {
        if (!qualifier.empty() && !namesTable(qualifier)) {
            noValue(std::string(qualifier) + "." + std::string(name));
        }
        const int i = table_->columnIndex(name);
        if (i < 0) {
            noValue(qualifier.empty() ? std::string(name)
                                      : std::string(qualifier) + "." + std::string(name));
        }
        return static_cast<size_t>(i);
    }

    ExprType typeOf(size_t column) const {
        const ColumnInfo& c = table_->columns()[column];
        return {c.type, c.size};
    }

  private:
    std::shared_ptr<const TableSource> table_;
    std::string alias_;
};

// Binds expressions over the table row, collecting the columns they read.
class ExprBinder {
  public:
    ExprBinder(const Scope& scope, std::set<size_t>& used, const char* clause)
        : scope_(scope), used_(used), clause_(clause) {}

    BoundExprPtr bind(const ast::Expr& e) {
        switch (e.kind) {
            case ast::ExprKind::Literal:
                return makeLiteral(e.literal);
            case ast::ExprKind::Column: {
                const size_t i = scope_.column(e.qualifier, e.name);
                used_.insert(i);
                return makeColumn(i, scope_.typeOf(i));
            }
            case ast::ExprKind::Unary:
                return makeUnary(unaryOp(e.op), bind(*e.args[0]));
            case ast::ExprKind::Binary: {
                auto l = bind(*e.args[0]);
                auto r = bind(*e.args[1]);
                return makeBinary(binaryOp(e.op), std::move(l), std::move(r));
            }
            case ast::ExprKind::IsNull:
                return makeIsNull(bind(*e.args[0]), e.negated);
            case ast::ExprKind::And: {
                std::vector<BoundExprPtr> args;
                for (const auto& a : e.args) {
                    args.push_back(bind(*a));
                }
                return makeAnd(std::move(args));
            }
            case ast::ExprKind::Or:
                return bindOr(e);
            case ast::ExprKind::Like: {
                auto v = bind(*e.args[0]);
                return makeLike(std::move(v), bind(*e.args[1]), e.negated);
            }
            case ast::ExprKind::Between: {
                auto v = bind(*e.args[0]);
                auto lo = bind(*e.args[1]);
                return makeBetween(std::move(v), std::move(lo), bind(*e.args[2]), e.negated);
            }
            case ast::ExprKind::InList:
                return bindInList(e);
            case ast::ExprKind::Function: {
                AggregateKind k{};
                if (aggregateKind(e.name, k)) {
                    fail(jet::err::kSyntax, std::string("Cannot have aggregate function in ") +
                                                clause_ + " (" + e.name + ").");
                }
                return bindScalarFunction(e, [this](const ast::Expr& a) { return bind(a); });
            }
        }
        fail(jet::err::kSyntax, "Unsupported expression.");
    }

  private:
    static void flattenOr(const ast::Expr& e, std::vector<const ast::Expr*>& out) {
        for (const auto& a : e.args) {
            if (a->kind == ast::ExprKind::Or) {
                flattenOr(*a, out);
            } else {
                out.push_back(a.get());
            }
        }
    }

    // The filter the program builds is one `jolIndex = 'key'` per selected trace kind,
    // ORed together: thousands of them for a large catalogue. Such a list becomes one
    // hash-set lookup per row instead of a walk over every comparison.
    BoundExprPtr bindOr(const ast::Expr& e) {
        std::vector<const ast::Expr*> terms;
        flattenOr(e, terms);
        std::vector<std::pair<const ast::Expr*, const ast::Expr*>> pairs;
        for (const ast::Expr* t : terms) {
            if (t->kind != ast::ExprKind::Binary || t->op != ast::Op::Eq) {
                pairs.clear();
                break;
            }
            pairs.emplace_back(t->args[0].get(), t->args[1].get());
        }
        if (auto set = bindEqualitySet(pairs)) {
            return set;
        }
        std::vector<BoundExprPtr> args;
        for (const ast::Expr* t : terms) {
            args.push_back(bind(*t));
        }
        return makeOr(std::move(args));
    }

    // x IN (a, b, ...) is x = a OR x = b OR ...: Null when x is Null, or when no item
    // equals x and one of them is Null.
    BoundExprPtr bindInList(const ast::Expr& e) {
        std::vector<std::pair<const ast::Expr*, const ast::Expr*>> pairs;
        for (size_t i = 1; i < e.args.size(); ++i) {
            pairs.emplace_back(e.args[0].get(), e.args[i].get());
        }
        BoundExprPtr any = bindEqualitySet(pairs);
        if (!any) {
            std::vector<BoundExprPtr> args;
            for (const auto& [value, item] : pairs) {
                auto l = bind(*value);
                args.push_back(makeBinary(BinaryOp::Eq, std::move(l), bind(*item)));
            }
            any = args.size() == 1 ? std::move(args[0]) : makeOr(std::move(args));
        }
        return e.negated ? makeUnary(UnaryOp::Not, std::move(any)) : std::move(any);
    }

    // Equalities of one column with literals, as (one side, other side) pairs.
    BoundExprPtr bindEqualitySet(
        const std::vector<std::pair<const ast::Expr*, const ast::Expr*>>& terms) {
        if (terms.empty()) {
            return nullptr;
        }
        std::vector<std::pair<const ast::Expr*, const jet::Value*>> pairs;
        for (auto [a, b] : terms) {
            if (a->kind == ast::ExprKind::Literal) {
                std::swap(a, b);
            }
            if (a->kind != ast::ExprKind::Column || b->kind != ast::ExprKind::Literal ||
                jet::isNull(b->literal)) {
                return nullptr;
            }
            pairs.emplace_back(a, &b->literal);
        }
        // Resolve the names in text order, so a bad name fails as it would unoptimised.
        size_t column = 0;
        for (size_t k = 0; k < pairs.size(); ++k) {
            const size_t c = scope_.column(pairs[k].first->qualifier, pairs[k].first->name);
            if (k > 0 && c != column) {
                return nullptr;
            }
            column = c;
        }
        const ExprType type = scope_.typeOf(column);
        if (isTextType(type.type)) {
            std::vector<std::string> keys;
            for (const auto& p : pairs) {
                const auto* s = std::get_if<std::string>(p.second);
                if (!s) {
                    return nullptr;
                }
                keys.push_back(*s);
            }
            used_.insert(column);
            return makeTextInSet(column, type, std::move(keys));
        }
        // (Not for Currency: its values compare exactly, and a Double key cannot tell
        // apart amounts of more than 15 digits.)
        if (isNumberType(type.type) && type.type != jet::ColumnType::Currency) {
            std::vector<double> keys;
            for (const auto& p : pairs) {
                const jet::Value& v = *p.second;
                if (const auto* i = std::get_if<int32_t>(&v)) {
                    keys.push_back(*i);
                } else if (const auto* d = std::get_if<double>(&v)) {
                    keys.push_back(*d);
                } else if (const auto* b = std::get_if<bool>(&v)) {
                    keys.push_back(*b ? -1 : 0);
                } else {
                    return nullptr;
                }
            }
            used_.insert(column);
            return makeNumberInSet(column, type, std::move(keys));
        }
        return nullptr;
    }

    const Scope& scope_;
    std::set<size_t>& used_;
    const char* clause_;
};

// A text form of an expression with its names resolved, so that `tblTraces.Component`
// in the select list matches `Component` in GROUP BY.
std::string canonical(const ast::Expr& e, const Scope& scope) {
    std::string out;
    switch (e.kind) {
        case ast::ExprKind::Literal:
            out = "L" + std::to_string(e.literal.index()) + ":";
            appendGroupKey(e.literal, out);
            return out;
        case ast::ExprKind::Column:
            return "C" + std::to_string(scope.column(e.qualifier, e.name));
        case ast::ExprKind::Unary:
            out = "U";
            break;
        case ast::ExprKind::Binary:
            out = "B";
            break;
        case ast::ExprKind::IsNull:
            out = e.negated ? "NN" : "N";
            break;
        case ast::ExprKind::And:
            out = "A";
            break;
        case ast::ExprKind::Or:
            out = "O";
            break;
        case ast::ExprKind::Function:
            out = "F" + upper(e.name) + (e.star ? "*" : "");
            break;
        case ast::ExprKind::Like:
            out = e.negated ? "NL" : "L";
            break;
        case ast::ExprKind::Between:
            out = e.negated ? "NB" : "W";
            break;
        case ast::ExprKind::InList:
            out = e.negated ? "NI" : "I";
            break;
    }
    out += std::to_string(static_cast<int>(e.op)) + "(";
    for (const auto& a : e.args) {
        out += canonical(*a, scope);
        out += ',';
    }
    out += ')';
    return out;
}

class SelectBinder {
  public:
    SelectBinder(const ast::Select& s, const Catalog& catalog) : s_(s) {
        auto table = catalog.table(s.from.name);
        scope_ = std::make_unique<Scope>(table, s.from.alias);
        out_ = std::make_shared<BoundSelect>();
        out_->table = table;
        out_->distinct = s.distinct;
        out_->top = s.top;
        out_->topPercent = s.topPercent;
        out_->topZero = s.topZero;
    }

    std::shared_ptr<BoundSelect> bind() {
        bool grouped = !s_.groupBy.empty() || s_.having;
        for (const auto& item : s_.items) {
            grouped = grouped || (item.expr && hasAggregate(*item.expr));
        }
        for (const auto& o : s_.orderBy) {
            grouped = grouped || hasAggregate(*o.expr);
        }
        out_->grouped = grouped;
        std::set<size_t> other;
        if (grouped) {
            bindGrouped(other);
        } else {
            bindPlain(other);
        }
        if (s_.where) {
            std::set<size_t> whereCols;
            ExprBinder b(*scope_, whereCols, "WHERE clause");
            out_->where = b.bind(*s_.where);
            out_->whereColumns.assign(whereCols.begin(), whereCols.end());
            for (size_t c : whereCols) {
                other.erase(c);
            }
        }
        out_->otherColumns.assign(other.begin(), other.end());
        return out_;
    }

  private:
    std::string nextExprName() { return "Expr" + std::to_string(1000 + exprCounter_++); }

    void addStar(const ast::SelectItem& item, std::set<size_t>& used) {
        if (!item.starTable.empty() && !scope_->namesTable(item.starTable)) {
            noValue(item.starTable + ".*");
        }
        const auto& cols = scope_->table().columns();
        for (size_t i = 0; i < cols.size(); ++i) {
            used.insert(i);
            out_->outputs.push_back(makeColumn(i, scope_->typeOf(i)));
            out_->columns.push_back({cols[i].name, cols[i].type, cols[i].size});
        }
    }

    void addOutput(const ast::SelectItem& item, BoundExprPtr e) {
        ResultColumn rc;
        if (!item.alias.empty()) {
            rc.name = item.alias;
        } else if (item.expr->kind == ast::ExprKind::Column) {
            rc.name = item.expr->name;  // a bare column keeps its name
        } else {
            rc.name = nextExprName();
        }
        rc.type = e->type.type;
        rc.size = e->type.size;
        out_->columns.push_back(std::move(rc));
        out_->outputs.push_back(std::move(e));
    }

    void bindPlain(std::set<size_t>& used) {
        ExprBinder b(*scope_, used, "the select list");
        for (const auto& item : s_.items) {
            if (!item.expr) {
                addStar(item, used);
            } else {
                addOutput(item, b.bind(*item.expr));
            }
        }
        // ORDER BY names the table's columns (not the select list's aliases), as in Jet.
        ExprBinder ob(*scope_, used, "ORDER BY clause");
        for (const auto& o : s_.orderBy) {
            out_->orderBy.push_back({ob.bind(*o.expr), o.descending});
        }
    }

    void bindGrouped(std::set<size_t>& used) {
        ExprBinder keys(*scope_, used, "GROUP BY clause");
        for (const auto& g : s_.groupBy) {
            keyCanon_.push_back(canonical(*g, *scope_));
            out_->groupKeys.push_back(keys.bind(*g));
        }
        for (const auto& item : s_.items) {
            if (!item.expr) {
                fail(jet::err::kSyntax, "Cannot group on fields selected with '*'.");
            }
            addOutput(item, bindOverGroup(*item.expr, item.text, used));
        }
        if (s_.having) {
            out_->having = bindOverGroup(*s_.having, "HAVING clause", used);
        }
        for (const auto& o : s_.orderBy) {
            out_->orderBy.push_back(
                {bindOverGroup(*o.expr, "ORDER BY clause", used), o.descending});
        }
    }

    // Binds an expression that is evaluated once per group: it may use the group keys,
    // aggregates and literals, and anything built from them.
    BoundExprPtr bindOverGroup(const ast::Expr& e, const std::string& where,
                               std::set<size_t>& used) {
        if (e.kind != ast::ExprKind::Literal) {
            const std::string c = canonical(e, *scope_);
            for (size_t k = 0; k < keyCanon_.size(); ++k) {
                if (keyCanon_[k] == c) {
                    return makeColumn(k, out_->groupKeys[k]->type);
                }
            }
        }
        switch (e.kind) {
            case ast::ExprKind::Literal:
                return makeLiteral(e.literal);
            case ast::ExprKind::Column:
                fail(jet::err::kSyntax,
                     "You tried to execute a query that does not include the specified "
                     "expression '" +
                         (e.qualifier.empty() ? e.name : e.qualifier + "." + e.name) +
                         "' as part of an aggregate function.");
            case ast::ExprKind::Function: {
                AggregateKind k{};
                if (!aggregateKind(e.name, k)) {
                    return bindScalarFunction(e, [&](const ast::Expr& a) {
                        return bindOverGroup(a, where, used);
                    });
                }
                return bindAggregate(e, used);
            }
            case ast::ExprKind::Unary:
                return makeUnary(unaryOp(e.op), bindOverGroup(*e.args[0], where, used));
            case ast::ExprKind::Binary: {
                auto l = bindOverGroup(*e.args[0], where, used);
                auto r = bindOverGroup(*e.args[1], where, used);
                return makeBinary(binaryOp(e.op), std::move(l), std::move(r));
            }
            case ast::ExprKind::IsNull:
                return makeIsNull(bindOverGroup(*e.args[0], where, used), e.negated);
            case ast::ExprKind::And:
            case ast::ExprKind::Or: {
                std::vector<BoundExprPtr> args;
                for (const auto& a : e.args) {
                    args.push_back(bindOverGroup(*a, where, used));
                }
                return e.kind == ast::ExprKind::And ? makeAnd(std::move(args))
                                                    : makeOr(std::move(args));
            }
            case ast::ExprKind::Like: {
                auto v = bindOverGroup(*e.args[0], where, used);
                return makeLike(std::move(v), bindOverGroup(*e.args[1], where, used), e.negated);
            }
            case ast::ExprKind::Between: {
                auto v = bindOverGroup(*e.args[0], where, used);
                auto lo = bindOverGroup(*e.args[1], where, used);
                return makeBetween(std::move(v), std::move(lo),
                                   bindOverGroup(*e.args[2], where, used), e.negated);
            }
            case ast::ExprKind::InList: {
                std::vector<BoundExprPtr> args;
                for (size_t i = 1; i < e.args.size(); ++i) {
                    auto v = bindOverGroup(*e.args[0], where, used);
                    args.push_back(makeBinary(BinaryOp::Eq, std::move(v),
                                              bindOverGroup(*e.args[i], where, used)));
                }
                auto any = args.size() == 1 ? std::move(args[0]) : makeOr(std::move(args));
                return e.negated ? makeUnary(UnaryOp::Not, std::move(any)) : std::move(any);
            }
        }
        fail(jet::err::kSyntax, "Unsupported expression in " + where + ".");
    }

    BoundExprPtr bindAggregate(const ast::Expr& e, std::set<size_t>& used) {
        AggregateKind kind{};
        if (!aggregateKind(e.name, kind)) {
            fail(jet::err::kSyntax, "Undefined function '" + e.name + "' in expression.");
        }
        Aggregate agg;
        ExprType type{jet::ColumnType::Long, 0};
        if (e.star) {
            if (kind != AggregateKind::Count) {
                fail(jet::err::kSyntax, "Only COUNT takes '*' (" + e.name + "(*)).");
            }
            agg.kind = AggregateKind::CountStar;
        } else {
            if (e.args.size() != 1) {
                fail(jet::err::kSyntax, "Wrong number of arguments used with function '" + e.name +
                                            "' in query expression.");
            }
            if (hasAggregate(*e.args[0])) {
                fail(jet::err::kSyntax,
                     "Cannot have aggregate function in expression (" + e.name + ").");
            }
            agg.kind = kind;
            ExprBinder b(*scope_, used, "an aggregate");
            agg.arg = b.bind(*e.args[0]);
            if (kind == AggregateKind::Sum || kind == AggregateKind::Avg) {
                type = {jet::ColumnType::Double, 0};
            } else if (kind != AggregateKind::Count) {
                type = agg.arg->type;
            }
        }
        out_->aggregates.push_back(std::move(agg));
        return makeColumn(out_->groupKeys.size() + out_->aggregates.size() - 1, type);
    }

    const ast::Select& s_;
    std::unique_ptr<Scope> scope_;
    std::shared_ptr<BoundSelect> out_;
    std::vector<std::string> keyCanon_;
    int exprCounter_ = 0;
};

BoundUpdate bindUpdate(const ast::Update& u, const Catalog& catalog) {
    BoundUpdate out;
    out.table = catalog.table(u.table.name);
    Scope scope(out.table, u.table.alias);
    std::set<size_t> used;
    ExprBinder b(scope, used, "UPDATE statement");
    for (const auto& a : u.assignments) {
        BoundAssignment ba;
        ba.column = scope.column(a.column.qualifier, a.column.name);
        for (const auto& prev : out.assignments) {
            if (prev.column == ba.column) {
                fail(jet::err::kSyntax, "Duplicate output destination '" + a.column.name + "'.");
            }
        }
        ba.target = out.table->columns()[ba.column];
        ba.value = b.bind(*a.value);
        out.assignments.push_back(std::move(ba));
    }
    if (u.where) {
        out.where = b.bind(*u.where);
    }
    out.neededColumns.assign(used.begin(), used.end());
    return out;
}

BoundInsert bindInsert(const ast::InsertSelect& ins, const Catalog& catalog) {
    BoundInsert out;
    out.table = catalog.table(ins.table.name);
    Scope scope(out.table, ins.table.alias);
    if (ins.columns.empty()) {
        for (size_t i = 0; i < out.table->columns().size(); ++i) {
            out.columns.push_back(i);
        }
    }
    for (const auto& c : ins.columns) {
        // An unknown destination is 0x80040E10, as for any unknown name: the upgrade of an
        // older file tells a catalogue without its key column by it.
        const size_t i = scope.column(c.qualifier, c.name);
        if (std::find(out.columns.begin(), out.columns.end(), i) != out.columns.end()) {
            fail(jet::err::kSyntax, "Duplicate output destination '" + c.name + "'.");
        }
        out.columns.push_back(i);
    }
    size_t given = 0;
    if (ins.fromValues) {
        // The values are computed once, before any row exists: a name in them is not a
        // column of the table but a parameter without a value, as Jet takes it.
        const auto none =
            std::make_shared<MemoryTable>(out.table->name(), std::vector<ColumnInfo>{});
        Scope noColumns(none, "");
        std::set<size_t> used;
        ExprBinder b(noColumns, used, "VALUES clause");
        for (const auto& v : ins.values) {
            out.values.push_back(b.bind(*v));
        }
        given = out.values.size();
    } else {
        out.source = bindSelect(ins.source, catalog);
        given = out.source->columns.size();
    }
    if (given != out.columns.size()) {
        fail(jet::err::kSyntax, "Number of query values and destination fields are not the same.");
    }
    return out;
}

BoundDelete bindDelete(const ast::Delete& d, const Catalog& catalog) {
    BoundDelete out;
    out.table = catalog.table(d.table.name);
    Scope scope(out.table, d.table.alias);
    std::set<size_t> used;
    if (d.where) {
        ExprBinder b(scope, used, "WHERE clause");
        out.where = b.bind(*d.where);
    }
    out.neededColumns.assign(used.begin(), used.end());
    return out;
}

void checkNewColumn(const ast::ColumnSpec& c) {
    jeterr::checkName(c.name);
}

BoundAddColumn bindAddColumn(const ast::AlterAddColumn& a, const Catalog& catalog) {
    BoundAddColumn out;
    out.table = catalog.table(a.table.name);
    checkNewColumn(a.column);
    if (out.table->columnIndex(a.column.name) >= 0) {
        fail(jet::err::kDuplicate,
             "Field '" + a.column.name + "' already exists in table '" + out.table->name() + "'.");
    }
    out.column = a.column;
    return out;
}

BoundCreateTable bindCreateTable(const ast::CreateTable& c, const Catalog& catalog) {
    jeterr::checkName(c.table.name);
    if (catalog.findTable(c.table.name)) {
        fail(jet::err::kDuplicate, "Table '" + c.table.name + "' already exists.");
    }
    BoundCreateTable out;
    out.name = c.table.name;
    for (const auto& col : c.columns) {
        checkNewColumn(col);
        for (const auto& prev : out.columns) {
            if (sameName(prev.name, col.name)) {
                fail(jet::err::kDuplicate, "Field '" + col.name + "' is defined more than once.");
            }
        }
        out.columns.push_back(col);
    }
    auto addKey = [&](size_t i) {
        if (std::find(out.primaryKey.begin(), out.primaryKey.end(), i) == out.primaryKey.end()) {
            out.primaryKey.push_back(i);
        }
    };
    for (size_t i = 0; i < out.columns.size(); ++i) {
        if (out.columns[i].primaryKey) {
            addKey(i);
        }
    }
    for (const auto& name : c.primaryKey) {
        size_t i = 0;
        while (i < out.columns.size() && !sameName(out.columns[i].name, name)) {
            ++i;
        }
        if (i == out.columns.size()) {
            fail(jet::err::kSyntax, "The primary key names '" + name + "', which is not a column.");
        }
        addKey(i);
    }
    out.primaryKeyName = c.primaryKeyName;
    for (size_t i = 0; i < out.columns.size(); ++i) {
        if (out.columns[i].primaryKey && !out.columns[i].constraintName.empty()) {
            out.primaryKeyName = out.columns[i].constraintName;
        }
    }
    if (!out.primaryKeyName.empty()) {
        jeterr::checkName(out.primaryKeyName);
    }
    // UNIQUE on a column, or CONSTRAINT name UNIQUE (columns): a unique index each, named
    // as the constraint or, without a name, after its first column as Jet names it.
    for (size_t i = 0; i < out.columns.size(); ++i) {
        if (out.columns[i].unique) {
            const auto& col = out.columns[i];
            out.uniqueKeys.emplace_back(col.constraintName.empty() ? col.name : col.constraintName,
                                        std::vector<size_t>{i});
        }
    }
    for (const auto& [name, columns] : c.uniqueKeys) {
        jeterr::checkName(name);
        std::vector<size_t> positions;
        for (const auto& column : columns) {
            size_t i = 0;
            while (i < out.columns.size() && !sameName(out.columns[i].name, column)) {
                ++i;
            }
            if (i == out.columns.size()) {
                fail(jet::err::kSyntax,
                     "The constraint " + name + " names '" + column + "', which is not a column.");
            }
            positions.push_back(i);
        }
        out.uniqueKeys.emplace_back(name, std::move(positions));
    }
    return out;
}

BoundCreateIndex bindCreateIndex(const ast::CreateIndex& c, const Catalog& catalog) {
    BoundCreateIndex out;
    out.table = catalog.table(c.table.name);
    jeterr::checkName(c.name);
    out.name = c.name;
    Scope scope(out.table, "");
    for (const auto& col : c.columns) {
        const size_t i = scope.column("", col.name);
        for (const auto& prev : out.columns) {
            if (prev.column == i) {
                fail(jet::err::kSyntax, "The index names the column '" + col.name + "' twice.");
            }
        }
        out.columns.push_back({i, col.descending});
    }
    if (out.columns.size() > 10) {
        fail(jet::err::kSyntax, "An index has at most 10 columns.");
    }
    out.unique = c.unique || c.primary;
    out.primary = c.primary;
    out.disallowNull = c.disallowNull || c.primary;
    out.ignoreNull = c.ignoreNull;
    return out;
}

}  // namespace

bool BoundUpdate::apply(Row row, std::vector<jet::Value>& newValues) const {
    if (where && evaluateTruth(*where, row) != Truth::True) {
        return false;
    }
    newValues.clear();
    for (const auto& a : assignments) {
        newValues.push_back(convertForColumn(evaluate(*a.value, row), a.target));
        checkNotNull(table->name(), a.target, newValues.back());
    }
    return true;
}

void checkNotNull(std::string_view table, const ColumnInfo& column, const jet::Value& v) {
    if (!jet::isNull(v) || column.autoNumber) {
        return;
    }
    if (column.required) {
        throw jeterr::requiredNull(table, column.name);
    }
    if (column.inRequiredIndex) {
        throw jeterr::indexNull();
    }
}

std::shared_ptr<BoundSelect> bindSelect(const ast::Select& select, const Catalog& catalog) {
    return SelectBinder(select, catalog).bind();
}

BoundStatement bind(const ast::Statement& statement, const Catalog& catalog) {
    struct Visitor {
        const Catalog& catalog;
        BoundStatement operator()(const ast::Select& s) const { return bindSelect(s, catalog); }
        BoundStatement operator()(const ast::Update& u) const { return bindUpdate(u, catalog); }
        BoundStatement operator()(const ast::InsertSelect& i) const {
            return bindInsert(i, catalog);
        }
        BoundStatement operator()(const ast::AlterAddColumn& a) const {
            return bindAddColumn(a, catalog);
        }
        BoundStatement operator()(const ast::CreateTable& c) const {
            return bindCreateTable(c, catalog);
        }
        BoundStatement operator()(const ast::CreateIndex& c) const {
            return bindCreateIndex(c, catalog);
        }
        BoundStatement operator()(const ast::Delete& d) const { return bindDelete(d, catalog); }
        BoundStatement operator()(const ast::Drop& d) const {
            BoundDrop out;
            out.what = d.what;
            out.table = catalog.table(d.table.name);  // kTableNotFound
            out.name = d.name;
            if (d.what == ast::Drop::What::Column) {
                const auto& columns = out.table->columns();
                const auto it = std::find_if(columns.begin(), columns.end(), [&](const auto& c) {
                    return textEqual(c.name, d.name);
                });
                if (it == columns.end()) {
                    noValue(d.name);
                }
                out.column = static_cast<size_t>(it - columns.begin());
            }
            return out;
        }
    };
    return std::visit(Visitor{catalog}, statement);
}

BoundStatement prepare(std::string_view sql, const Catalog& catalog) {
    return bind(parse(sql), catalog);
}

}  // namespace jetsql
