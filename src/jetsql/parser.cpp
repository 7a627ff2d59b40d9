// jetsql/parser.cpp — recursive-descent parser of the Jet SQL the program sends.
//
// Operator precedence follows Jet (loosest first): OR; AND; NOT; comparisons and IS NULL;
// &; + and -; *, /, \ and MOD; unary minus; ^. AND and OR chains are collected into one
// node each, so a filter of thousands of ORed comparisons is a flat list, not a tree
// thousands of levels deep. Nesting (parentheses, NOT, unary minus) is bounded so that a
// hostile text cannot exhaust the stack.
#include "jetsql/parser.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "jet/error.h"
#include "jet/valuetext.h"
#include "jetsql/lexer.h"
#include "jetsql/text.h"

namespace jetsql {

namespace {

constexpr int kMaxDepth = 200;

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z') {
            x = static_cast<char>(x - 32);
        }
        if (y >= 'a' && y <= 'z') {
            y = static_cast<char>(y - 32);
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

// Words that end an expression or a name list and so cannot stand as bare names.
constexpr std::string_view kReserved[] = {
    "SELECT",   "FROM",   "WHERE",  "GROUP",  "ORDER", "BY",      "HAVING", "AND",     "OR",
    "NOT",      "IS",     "NULL",   "AS",     "ON",    "INTO",    "SET",    "VALUES",  "UPDATE",
    "INSERT",   "DELETE", "CREATE", "ALTER",  "TABLE", "INDEX",   "LIKE",   "BETWEEN", "IN",
    "DISTINCT", "UNION",  "ASC",    "DESC",   "WITH",  "XOR",     "EQV",    "IMP",     "MOD",
    "TRUE",     "FALSE",  "ADD",    "COLUMN", "DROP",  "PRIMARY", "KEY",    "UNIQUE",  "CONSTRAINT",
    "JOIN",     "INNER",  "LEFT",   "RIGHT",  "TOP",
};

bool isReserved(const Token& t) {
    if (t.kind != TokenKind::Name || t.quoted) {
        return false;
    }
    for (std::string_view r : kReserved) {
        if (iequals(t.text, r)) {
            return true;
        }
    }
    return false;
}

std::string describe(const Token& t) {
    switch (t.kind) {
        case TokenKind::End:
            return "the end of the statement";
        case TokenKind::String:
            return "the text '" + t.text + "'";
        case TokenKind::Name:
            return t.quoted ? "[" + t.text + "]" : "'" + t.text + "'";
        case TokenKind::Date:
            return "#" + t.text + "#";
        case TokenKind::Guid:
            return "{guid {" + t.text + "}}";
        case TokenKind::Binary:
            return "0x" + t.text;
        default:
            return "'" + t.text + "'";
    }
}

class Parser {
  public:
    Parser(std::string_view sql) : sql_(sql), toks_(tokenize(sql)) {}

    ast::Statement statement() {
        ast::Statement st;
        if (atKw("SELECT")) {
            st = select();
        } else if (atKw("UPDATE")) {
            st = update();
        } else if (atKw("INSERT")) {
            st = insert();
        } else if (atKw("ALTER")) {
            if (isKw(peek(3), "DROP")) {
                st = alterDrop();
            } else {
                st = alter();
            }
        } else if (atKw("DROP")) {
            st = drop();
        } else if (atKw("DELETE")) {
            st = deleteStatement();
        } else if (atKw("CREATE")) {
            advance();
            if (atKw("TABLE")) {
                st = createTable();
            } else {
                st = createIndex();
            }
        } else {
            expected("SELECT, UPDATE, INSERT, DELETE, ALTER, CREATE or DROP");
        }
        finish();
        return st;
    }

    ast::ExprPtr lone() {
        auto e = expr();
        finish();
        return e;
    }

  private:
    const Token& cur() const { return toks_[i_]; }
    const Token& peek(size_t k = 1) const { return toks_[std::min(i_ + k, toks_.size() - 1)]; }
    const Token& advance() {
        const Token& t = toks_[i_];
        if (i_ + 1 < toks_.size()) {
            ++i_;
        }
        return t;
    }
    bool atKw(std::string_view kw) const { return isKw(cur(), kw); }
    static bool isKw(const Token& t, std::string_view kw) {
        return t.kind == TokenKind::Name && !t.quoted && iequals(t.text, kw);
    }
    bool atSym(std::string_view s) const { return isSym(cur(), s); }
    static bool isSym(const Token& t, std::string_view s) {
        return t.kind == TokenKind::Symbol && t.text == s;
    }
    bool acceptKw(std::string_view kw) {
        if (atKw(kw)) {
            advance();
            return true;
        }
        return false;
    }
    bool acceptSym(std::string_view s) {
        if (atSym(s)) {
            advance();
            return true;
        }
        return false;
    }
    void expectKw(std::string_view kw) {
        if (!acceptKw(kw)) {
            expected(std::string(kw));
        }
    }
    void expectSym(std::string_view s) {
        if (!acceptSym(s)) {
            expected("'" + std::string(s) + "'");
        }
    }
    [[noreturn]] void expected(const std::string& what) const {
        failAt(cur(), "expected " + what + ", found " + describe(cur()));
    }
    [[noreturn]] static void failAt(const Token& t, const std::string& what) {
        throw jet::Error(jet::err::kSyntax, "Syntax error at character " +
                                                std::to_string(t.pos + 1) + ": " + what + ".");
    }

    void finish() {
        acceptSym(";");
        if (cur().kind != TokenKind::End) {
            expected("the end of the statement");
        }
    }

    // A table, column or index name: bare (not a reserved word) or bracketed.
    std::string name(const char* what) {
        if (cur().kind != TokenKind::Name || isReserved(cur())) {
            expected(what);
        }
        return advance().text;
    }

    ast::TableRef tableRef() {
        ast::TableRef t;
        t.pos = cur().pos;
        t.name = name("a table name");
        return t;
    }

    // ---- SELECT ----

    ast::Select select() {
        expectKw("SELECT");
        ast::Select s;
        if (acceptKw("DISTINCT")) {
            s.distinct = true;
        } else if (atKw("ALL")) {
            advance();
        }
        if (atKw("TOP")) {
            top(s);
        }
        do {
            s.items.push_back(selectItem());
        } while (acceptSym(","));
        expectKw("FROM");
        s.from = tableRef();
        if (acceptKw("AS")) {
            s.from.alias = name("an alias for the table");
        } else if (cur().kind == TokenKind::Name && !isReserved(cur())) {
            s.from.alias = advance().text;
        }
        if (atSym(",") || atKw("INNER") || atKw("LEFT") || atKw("RIGHT") || atKw("JOIN")) {
            failAt(cur(), "queries over more than one table are not supported");
        }
        if (acceptKw("WHERE")) {
            s.where = expr();
        }
        if (acceptKw("GROUP")) {
            expectKw("BY");
            do {
                s.groupBy.push_back(expr());
            } while (acceptSym(","));
        }
        if (acceptKw("HAVING")) {
            s.having = expr();
        }
        if (acceptKw("ORDER")) {
            expectKw("BY");
            do {
                ast::OrderItem o;
                o.expr = expr();
                if (acceptKw("DESC")) {
                    o.descending = true;
                } else {
                    acceptKw("ASC");
                }
                s.orderBy.push_back(std::move(o));
            } while (acceptSym(","));
        }
        return s;
    }

    // TOP n [PERCENT]: n a whole number from 0 (PERCENT: up to 100). TOP 0 gives no
    // rows, only the columns, as a query for a result's shape asks.
    void top(ast::Select& s) {
        advance();
        const Token& t = cur();
        uint64_t n = 0;
        bool ok = t.kind == TokenKind::Number && t.text[0] != '&';
        if (ok) {
            auto [p, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), n);
            ok = ec == std::errc() && p == t.text.data() + t.text.size();
        }
        if (!ok) {
            expected("a whole number of rows after TOP");
        }
        advance();
        if (acceptKw("PERCENT")) {
            if (n > 100) {
                failAt(t, "TOP " + t.text + " PERCENT is more than 100 percent");
            }
            s.topPercent = true;
        }
        s.top = n;
        s.topZero = n == 0;
    }

    ast::SelectItem selectItem() {
        ast::SelectItem item;
        const size_t start = cur().pos;
        item.pos = start;
        if (atSym("*")) {
            advance();
        } else if (cur().kind == TokenKind::Name && peek().kind == TokenKind::Symbol &&
                   peek().text == "." && peek(2).kind == TokenKind::Symbol && peek(2).text == "*") {
            item.starTable = advance().text;
            advance();
            advance();
        } else {
            item.expr = expr();
            item.text = trimmed(start, cur().pos);
            if (acceptKw("AS")) {
                item.alias = name("a column alias");
            }
        }
        return item;
    }

    std::string trimmed(size_t from, size_t to) const {
        std::string_view v = sql_.substr(from, to - from);
        while (!v.empty() &&
               (v.back() == ' ' || v.back() == '\t' || v.back() == '\r' || v.back() == '\n')) {
            v.remove_suffix(1);
        }
        return std::string(v);
    }

    // ---- UPDATE / INSERT ----

    ast::ColumnName columnName() {
        ast::ColumnName c;
        c.pos = cur().pos;
        c.name = name("a column name");
        if (acceptSym(".")) {
            c.qualifier = std::move(c.name);
            c.name = name("a column name");
        }
        return c;
    }

    ast::Update update() {
        expectKw("UPDATE");
        ast::Update u;
        u.table = tableRef();
        expectKw("SET");
        do {
            ast::Assignment a;
            a.column = columnName();
            expectSym("=");
            a.value = expr();
            u.assignments.push_back(std::move(a));
        } while (acceptSym(","));
        if (acceptKw("WHERE")) {
            u.where = expr();
        }
        return u;
    }

    ast::InsertSelect insert() {
        expectKw("INSERT");
        expectKw("INTO");
        ast::InsertSelect ins;
        ins.table = tableRef();
        if (atSym("(")) {
            ins.columnsPos = cur().pos;
            advance();
            do {
                ins.columns.push_back(columnName());
            } while (acceptSym(","));
            expectSym(")");
        }
        if (atKw("VALUES")) {
            ins.fromValues = true;
            ins.valuesPos = advance().pos;
            expectSym("(");
            do {
                ins.values.push_back(expr());
            } while (acceptSym(","));
            expectSym(")");
            return ins;
        }
        if (!atKw("SELECT")) {
            expected("SELECT or VALUES");
        }
        ins.source = select();
        return ins;
    }

    // DELETE [*] FROM table [WHERE ...]; Jet also takes DELETE table.* FROM table.
    ast::Delete deleteStatement() {
        expectKw("DELETE");
        ast::Delete d;
        if (!acceptSym("*") && !atKw("FROM")) {
            const Token& t = cur();
            name("FROM");
            if (!(acceptSym(".") && acceptSym("*"))) {
                failAt(t, "expected FROM after DELETE");
            }
        }
        expectKw("FROM");
        d.table = tableRef();
        if (acceptKw("WHERE")) {
            d.where = expr();
        }
        return d;
    }

    // ---- DDL ----

    ast::AlterAddColumn alter() {
        expectKw("ALTER");
        expectKw("TABLE");
        ast::AlterAddColumn a;
        a.table = tableRef();
        expectKw("ADD");
        acceptKw("COLUMN");
        a.column = columnSpec();
        return a;
    }

    // DROP TABLE table | DROP INDEX name ON table.
    ast::Drop drop() {
        expectKw("DROP");
        ast::Drop d;
        if (acceptKw("TABLE")) {
            d.table = tableRef();
            return d;
        }
        expectKw("INDEX");
        d.what = ast::Drop::What::Index;
        d.namePos = cur().pos;
        d.name = name("an index name");
        expectKw("ON");
        d.table = tableRef();
        return d;
    }

    // ALTER TABLE table DROP [COLUMN] name | ALTER TABLE table DROP CONSTRAINT name (an
    // index: the primary key or a unique key a CONSTRAINT clause made, or any other).
    ast::Drop alterDrop() {
        expectKw("ALTER");
        expectKw("TABLE");
        ast::Drop d;
        d.what = ast::Drop::What::Column;
        d.table = tableRef();
        expectKw("DROP");
        if (acceptKw("CONSTRAINT")) {
            d.what = ast::Drop::What::Index;
        } else {
            acceptKw("COLUMN");
        }
        d.namePos = cur().pos;
        d.name = name(d.what == ast::Drop::What::Index ? "a constraint name" : "a column name");
        return d;
    }

    ast::CreateTable createTable() {
        expectKw("TABLE");
        ast::CreateTable c;
        c.table = tableRef();
        expectSym("(");
        do {
            if (acceptKw("CONSTRAINT")) {
                std::string constraint = name("a constraint name");
                std::vector<std::string>* columns = nullptr;
                if (acceptKw("UNIQUE")) {
                    c.uniqueKeys.emplace_back(std::move(constraint), std::vector<std::string>{});
                    columns = &c.uniqueKeys.back().second;
                } else {
                    const Token& at = cur();
                    expectKw("PRIMARY");
                    expectKw("KEY");
                    if (!c.primaryKey.empty()) {
                        failAt(at, "a table has one primary key");
                    }
                    c.primaryKeyName = std::move(constraint);
                    columns = &c.primaryKey;
                }
                expectSym("(");
                do {
                    columns->push_back(name("a column name"));
                } while (acceptSym(","));
                expectSym(")");
            } else {
                c.columns.push_back(columnSpec());
            }
        } while (acceptSym(","));
        expectSym(")");
        if (c.columns.empty()) {
            expected("a column definition");
        }
        return c;
    }

    ast::CreateIndex createIndex() {
        ast::CreateIndex c;
        if (acceptKw("UNIQUE")) {
            c.unique = true;
        }
        expectKw("INDEX");
        c.name = name("an index name");
        expectKw("ON");
        c.table = tableRef();
        expectSym("(");
        do {
            ast::IndexColumn col;
            col.pos = cur().pos;
            col.name = name("a column name");
            if (acceptKw("DESC")) {
                col.descending = true;
            } else {
                acceptKw("ASC");
            }
            c.columns.push_back(std::move(col));
        } while (acceptSym(","));
        expectSym(")");
        if (acceptKw("WITH")) {
            do {
                if (acceptKw("PRIMARY")) {
                    c.primary = true;
                } else if (acceptKw("DISALLOW")) {
                    expectKw("NULL");
                    c.disallowNull = true;
                } else if (acceptKw("IGNORE")) {
                    expectKw("NULL");
                    c.ignoreNull = true;
                } else {
                    expected("PRIMARY, DISALLOW NULL or IGNORE NULL");
                }
            } while (!atSym(";") && cur().kind != TokenKind::End);
        }
        return c;
    }

    // A whole number from 1 to MAX.
    uint32_t positiveNumber(uint32_t max, const char* what) {
        if (cur().kind != TokenKind::Number) {
            expected(std::string("a ") + what);
        }
        const Token& t = advance();
        uint32_t v = 0;
        auto [p, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), v);
        if (ec != std::errc() || p != t.text.data() + t.text.size() || v == 0 || v > max) {
            failAt(t, std::string("the ") + what + " " + t.text + " is outside 1 to " +
                          std::to_string(max));
        }
        return v;
    }

    uint16_t sizeNumber(uint32_t max) {
        return static_cast<uint16_t>(positiveNumber(std::min<uint32_t>(max, 0xFFFF), "size"));
    }

    ast::ColumnSpec columnSpec() {
        ast::ColumnSpec c;
        c.pos = cur().pos;
        c.name = name("a column name");
        if (cur().kind != TokenKind::Name) {
            expected("a data type");
        }
        const Token& typeTok = cur();
        std::string typeName = typeTok.text;
        // Two-word type names: DOUBLE PRECISION, CHARACTER VARYING, NATIONAL CHAR...
        if (iequals(typeName, "NATIONAL")) {
            advance();
            if (cur().kind != TokenKind::Name) {
                expected("a data type");
            }
            typeName = cur().text;
        }
        bool takesSize = false;
        if (!lookupTypeName(typeName, c, takesSize)) {
            failAt(typeTok, "'" + typeName + "' is not a data type");
        }
        c.typeName = typeName;
        advance();
        if ((iequals(typeName, "DOUBLE") && acceptKw("PRECISION")) || acceptKw("VARYING")) {
            c.fixedLength = false;
        }
        if (atSym("(")) {
            advance();
            if (c.type == jet::ColumnType::Numeric) {
                c.precision = static_cast<uint8_t>(sizeNumber(28));
                if (acceptSym(",")) {
                    if (cur().kind == TokenKind::Number && cur().text == "0") {
                        advance();
                        c.scale = 0;
                    } else {
                        c.scale = static_cast<uint8_t>(sizeNumber(c.precision));
                    }
                }
            } else if (c.autoIncrement) {
                // COUNTER(seed, increment): the first number and the step.
                c.seed = positiveNumber(0x7FFFFFFF, "seed");
                expectSym(",");
                c.increment = positiveNumber(0x7FFFFFFF, "increment");
            } else if (takesSize) {
                const bool binary = c.type == jet::ColumnType::Binary;
                c.size = sizeNumber(binary ? 510 : 255);
                if (c.type == jet::ColumnType::Memo) {
                    c.type = jet::ColumnType::Text;  // TEXT(n) is a Text column
                }
            } else {
                failAt(typeTok, "the type " + typeName + " takes no size");
            }
            expectSym(")");
        }
        for (;;) {
            if (atKw("NOT") && isKw(peek(), "NULL")) {
                advance();
                advance();
                c.notNull = true;
            } else if (acceptKw("NULL")) {
                c.notNull = false;
            } else if (atKw("PRIMARY")) {
                advance();
                expectKw("KEY");
                c.primaryKey = true;
            } else if (acceptKw("UNIQUE")) {
                c.unique = true;
            } else if (atKw("WITH") && (isKw(peek(), "COMPRESSION") || isKw(peek(), "COMP"))) {
                // Unicode compression is how the writer stores text anyway.
                advance();
                advance();
            } else if (acceptKw("CONSTRAINT")) {
                c.constraintName = name("a constraint name");
                if (atKw("PRIMARY")) {
                    advance();
                    expectKw("KEY");
                    c.primaryKey = true;
                } else {
                    expectKw("UNIQUE");
                    c.unique = true;
                }
            } else {
                break;
            }
        }
        return c;
    }

    // ---- expressions ----

    struct DepthGuard {
        DepthGuard(Parser& p) : p_(p) {
            if (++p_.depth_ > kMaxDepth) {
                failAt(p_.cur(), "the expression is nested too deeply");
            }
        }
        ~DepthGuard() { --p_.depth_; }
        Parser& p_;
    };

    static ast::ExprPtr make(ast::ExprKind kind, size_t pos) {
        auto e = std::make_unique<ast::Expr>();
        e->kind = kind;
        e->pos = pos;
        return e;
    }

    ast::ExprPtr expr() {
        DepthGuard g(*this);
        return orExpr();
    }

    ast::ExprPtr orExpr() {
        auto first = andExpr();
        if (!atKw("OR")) {
            return first;
        }
        auto node = make(ast::ExprKind::Or, first->pos);
        node->args.push_back(std::move(first));
        while (acceptKw("OR")) {
            node->args.push_back(andExpr());
        }
        return node;
    }

    ast::ExprPtr andExpr() {
        auto first = notExpr();
        if (!atKw("AND")) {
            return first;
        }
        auto node = make(ast::ExprKind::And, first->pos);
        node->args.push_back(std::move(first));
        while (acceptKw("AND")) {
            node->args.push_back(notExpr());
        }
        return node;
    }

    ast::ExprPtr notExpr() {
        if (atKw("NOT")) {
            DepthGuard g(*this);
            auto node = make(ast::ExprKind::Unary, advance().pos);
            node->op = ast::Op::Not;
            node->args.push_back(notExpr());
            return node;
        }
        return comparison();
    }

    ast::ExprPtr comparison() {
        auto left = concat();
        for (;;) {
            if (atKw("IS")) {
                auto node = make(ast::ExprKind::IsNull, advance().pos);
                node->negated = acceptKw("NOT");
                expectKw("NULL");
                node->args.push_back(std::move(left));
                left = std::move(node);
                continue;
            }
            ast::Op op = ast::Op::None;
            if (cur().kind == TokenKind::Symbol) {
                const std::string& s = cur().text;
                op = s == "="    ? ast::Op::Eq
                     : s == "<>" ? ast::Op::Ne
                     : s == "<"  ? ast::Op::Lt
                     : s == "<=" ? ast::Op::Le
                     : s == ">"  ? ast::Op::Gt
                     : s == ">=" ? ast::Op::Ge
                                 : ast::Op::None;
            }
            if (op == ast::Op::None) {
                const bool negated = atKw("NOT") && (isKw(peek(), "LIKE") ||
                                                     isKw(peek(), "BETWEEN") || isKw(peek(), "IN"));
                if (negated) {
                    advance();
                }
                if (atKw("LIKE")) {
                    left = like(std::move(left), negated);
                } else if (atKw("BETWEEN")) {
                    left = between(std::move(left), negated);
                } else if (atKw("IN")) {
                    left = inList(std::move(left), negated);
                } else {
                    return left;
                }
                continue;
            }
            left = binary(op, std::move(left), [this] { return concat(); });
        }
    }

    ast::ExprPtr like(ast::ExprPtr left, bool negated) {
        auto node = make(ast::ExprKind::Like, advance().pos);
        node->negated = negated;
        node->args.push_back(std::move(left));
        node->args.push_back(concat());
        return node;
    }

    // The bounds are read at the level of &, so that the AND between them is not taken
    // for the logical one.
    ast::ExprPtr between(ast::ExprPtr left, bool negated) {
        auto node = make(ast::ExprKind::Between, advance().pos);
        node->negated = negated;
        node->args.push_back(std::move(left));
        node->args.push_back(concat());
        expectKw("AND");
        node->args.push_back(concat());
        return node;
    }

    ast::ExprPtr inList(ast::ExprPtr left, bool negated) {
        auto node = make(ast::ExprKind::InList, advance().pos);
        node->negated = negated;
        node->args.push_back(std::move(left));
        expectSym("(");
        if (atKw("SELECT")) {
            failAt(cur(), "IN (SELECT ...) is not supported; list the values");
        }
        do {
            node->args.push_back(expr());
        } while (acceptSym(","));
        expectSym(")");
        return node;
    }

    template <class Next>
    ast::ExprPtr binary(ast::Op op, ast::ExprPtr left, Next next) {
        auto node = make(ast::ExprKind::Binary, advance().pos);
        node->op = op;
        node->args.push_back(std::move(left));
        node->args.push_back(next());
        return node;
    }

    ast::ExprPtr concat() {
        auto left = additive();
        while (atSym("&")) {
            left = binary(ast::Op::Concat, std::move(left), [this] { return additive(); });
        }
        return left;
    }

    ast::ExprPtr additive() {
        auto left = multiplicative();
        for (;;) {
            if (atSym("+")) {
                left = binary(ast::Op::Add, std::move(left), [this] { return multiplicative(); });
            } else if (atSym("-")) {
                left = binary(ast::Op::Sub, std::move(left), [this] { return multiplicative(); });
            } else {
                return left;
            }
        }
    }

    ast::ExprPtr multiplicative() {
        auto left = unary();
        for (;;) {
            ast::Op op = atSym("*")    ? ast::Op::Mul
                         : atSym("/")  ? ast::Op::Div
                         : atSym("\\") ? ast::Op::IntDiv
                         : atKw("MOD") ? ast::Op::Mod
                                       : ast::Op::None;
            if (op == ast::Op::None) {
                return left;
            }
            left = binary(op, std::move(left), [this] { return unary(); });
        }
    }

    ast::ExprPtr unary() {
        if (atSym("-") || atSym("+")) {
            DepthGuard g(*this);
            auto node = make(ast::ExprKind::Unary, cur().pos);
            node->op = atSym("-") ? ast::Op::Neg : ast::Op::Plus;
            advance();
            node->args.push_back(unary());
            return node;
        }
        auto left = primary();
        while (atSym("^")) {
            left = binary(ast::Op::Pow, std::move(left), [this] { return primary(); });
        }
        return left;
    }

    ast::ExprPtr literal(jet::Value v, size_t pos) {
        auto e = make(ast::ExprKind::Literal, pos);
        e->literal = std::move(v);
        return e;
    }

    ast::ExprPtr number(const Token& t) {
        // &H..: up to four hexadecimal digits are an Integer, up to eight a Long, both in
        // two's complement as VBA reads them (&HFFFF is -1, &H8000 -32768, &H10000 65536).
        if (t.text[0] == '&') {
            const std::string_view hex = std::string_view(t.text).substr(2);
            uint64_t v = 0;
            auto [p, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
            if (ec != std::errc() || p != hex.data() + hex.size() || hex.size() > 8) {
                failAt(t, "the number " + t.text + " does not fit a Long");
            }
            if (hex.size() <= 4) {
                return literal(static_cast<int16_t>(static_cast<uint16_t>(v)), t.pos);
            }
            return literal(static_cast<int32_t>(static_cast<uint32_t>(v)), t.pos);
        }
        // A whole number that fits a Long is a Long, as Jet types it; anything else
        // (a fraction, an exponent, a larger number) is a Double, unless it has more
        // digits than a Double keeps (below).
        if (t.text.find_first_of(".eE") == std::string::npos) {
            int32_t v = 0;
            auto [p, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), v);
            if (ec == std::errc() && p == t.text.data() + t.text.size()) {
                return literal(v, t.pos);
            }
        }
        // A number with more digits than a Double holds (15) keeps them all as a Decimal,
        // so that a Currency or Decimal column gets exactly what was written
        // (922337203685477.5807 is the largest Currency).
        if (t.text.find_first_of("eE") == std::string::npos) {
            size_t significant = 0;
            for (char c : t.text) {
                significant += c != '.' && (significant > 0 || c != '0') ? 1 : 0;
            }
            jet::Decimal d;
            if (significant > 15 && parseDecimalText(t.text, d)) {
                return literal(d, t.pos);
            }
        }
        return literal(std::strtod(t.text.c_str(), nullptr), t.pos);
    }

    ast::ExprPtr guid(const Token& t) {
        jet::Guid g;
        if (!parseGuidText(t.text, g)) {
            failAt(t, "{" + t.text + "} is not a GUID");
        }
        return literal(g, t.pos);
    }

    ast::ExprPtr binaryLiteral(const Token& t) {
        // An odd count of digits reads as if a 0 led them.
        const std::string hex = (t.text.size() % 2 ? "0" : "") + t.text;
        jet::Bytes bytes(hex.size() / 2);
        for (size_t k = 0; k < bytes.size(); ++k) {
            std::from_chars(hex.data() + 2 * k, hex.data() + 2 * k + 2, bytes[k], 16);
        }
        return literal(std::move(bytes), t.pos);
    }

    ast::ExprPtr date(const Token& t) {
        double serial = 0;
        if (!parseDateText(t.text, serial)) {
            failAt(t, "#" + t.text + "# is not a date");
        }
        return literal(jet::DateTime{serial}, t.pos);
    }

    ast::ExprPtr primary() {
        const Token& t = cur();
        switch (t.kind) {
            case TokenKind::String:
                advance();
                return literal(t.text, t.pos);
            case TokenKind::Number:
                advance();
                return number(t);
            case TokenKind::Date:
                advance();
                return date(t);
            case TokenKind::Guid:
                advance();
                return guid(t);
            case TokenKind::Binary:
                advance();
                return binaryLiteral(t);
            case TokenKind::Symbol:
                if (t.text == "(") {
                    advance();
                    auto e = expr();
                    expectSym(")");
                    return e;
                }
                expected("an expression");
            case TokenKind::End:
                expected("an expression");
            case TokenKind::Name:
                break;
        }
        if (isKw(t, "TRUE") || isKw(t, "FALSE")) {
            advance();
            return literal(isKw(t, "TRUE"), t.pos);
        }
        // Yes and No are Jet's names of the Yes/No values too; a column so named is
        // written [Yes].
        if ((isKw(t, "YES") || isKw(t, "NO")) && !isSym(peek(), "(") && !isSym(peek(), ".")) {
            advance();
            return literal(isKw(t, "YES"), t.pos);
        }
        if (isKw(t, "NULL")) {
            advance();
            return literal(jet::Value{}, t.pos);
        }
        // LEFT and RIGHT are join words, and functions when called.
        const bool call = (isKw(t, "LEFT") || isKw(t, "RIGHT")) && isSym(peek(), "(");
        if (isReserved(t) && !call) {
            expected("an expression");
        }
        advance();
        if (!t.quoted && atSym("(")) {
            auto f = make(ast::ExprKind::Function, t.pos);
            f->name = t.text;
            advance();
            if (acceptSym("*")) {
                f->star = true;
            } else if (!atSym(")")) {
                do {
                    f->args.push_back(expr());
                } while (acceptSym(","));
            }
            expectSym(")");
            return f;
        }
        auto col = make(ast::ExprKind::Column, t.pos);
        col->name = t.text;
        if (atSym(".")) {
            advance();
            if (cur().kind != TokenKind::Name || isReserved(cur())) {
                expected("a column name after '" + t.text + ".'");
            }
            col->qualifier = std::move(col->name);
            col->name = advance().text;
        }
        return col;
    }

    std::string_view sql_;
    std::vector<Token> toks_;
    size_t i_ = 0;
    int depth_ = 0;
};

}  // namespace

bool lookupTypeName(std::string_view name, ast::ColumnSpec& spec, bool& takesSize) {
    using jet::ColumnType;
    struct Entry {
        std::string_view name;
        ColumnType type;
        bool sized;
        uint16_t defaultSize;
        bool autoInc;
        bool fixed;
    };
    // Jet 4's type names and synonyms. INTEGER is Jet's Long (4 bytes) and SMALLINT /
    // SHORT its 2-byte Integer. TEXT without a size is a Memo, as Jet 4 makes it through
    // its OLE DB provider; TEXT(n) is Text of n characters. A text type without a size
    // other than TEXT gets Jet's default of 255 characters.
    static constexpr Entry kTypes[] = {
        {"BIT", ColumnType::Boolean, false, 0, false, false},
        {"YESNO", ColumnType::Boolean, false, 0, false, false},
        {"LOGICAL", ColumnType::Boolean, false, 0, false, false},
        {"LOGICAL1", ColumnType::Boolean, false, 0, false, false},
        {"BOOLEAN", ColumnType::Boolean, false, 0, false, false},
        {"BYTE", ColumnType::Byte, false, 0, false, false},
        {"INTEGER1", ColumnType::Byte, false, 0, false, false},
        {"TINYINT", ColumnType::Byte, false, 0, false, false},
        {"SHORT", ColumnType::Integer, false, 0, false, false},
        {"SMALLINT", ColumnType::Integer, false, 0, false, false},
        {"INTEGER2", ColumnType::Integer, false, 0, false, false},
        {"LONG", ColumnType::Long, false, 0, false, false},
        {"INT", ColumnType::Long, false, 0, false, false},
        {"INTEGER", ColumnType::Long, false, 0, false, false},
        {"INTEGER4", ColumnType::Long, false, 0, false, false},
        {"COUNTER", ColumnType::Long, false, 0, true, false},
        {"AUTOINCREMENT", ColumnType::Long, false, 0, true, false},
        {"IDENTITY", ColumnType::Long, false, 0, true, false},
        {"CURRENCY", ColumnType::Currency, false, 0, false, false},
        {"MONEY", ColumnType::Currency, false, 0, false, false},
        {"SINGLE", ColumnType::Single, false, 0, false, false},
        {"REAL", ColumnType::Single, false, 0, false, false},
        {"FLOAT4", ColumnType::Single, false, 0, false, false},
        {"IEEESINGLE", ColumnType::Single, false, 0, false, false},
        {"DOUBLE", ColumnType::Double, false, 0, false, false},
        {"FLOAT", ColumnType::Double, false, 0, false, false},
        {"FLOAT8", ColumnType::Double, false, 0, false, false},
        {"IEEEDOUBLE", ColumnType::Double, false, 0, false, false},
        {"NUMBER", ColumnType::Double, false, 0, false, false},
        {"DATETIME", ColumnType::DateTime, false, 0, false, false},
        {"DATE", ColumnType::DateTime, false, 0, false, false},
        {"TIME", ColumnType::DateTime, false, 0, false, false},
        {"TIMESTAMP", ColumnType::DateTime, false, 0, false, false},
        {"DECIMAL", ColumnType::Numeric, false, 0, false, false},
        {"NUMERIC", ColumnType::Numeric, false, 0, false, false},
        {"DEC", ColumnType::Numeric, false, 0, false, false},
        {"TEXT", ColumnType::Memo, true, 0, false, false},
        {"VARCHAR", ColumnType::Text, true, 255, false, false},
        {"NVARCHAR", ColumnType::Text, true, 255, false, false},
        {"STRING", ColumnType::Text, true, 255, false, false},
        {"ALPHANUMERIC", ColumnType::Text, true, 255, false, false},
        {"CHAR", ColumnType::Text, true, 255, false, true},
        {"CHARACTER", ColumnType::Text, true, 255, false, true},
        {"NCHAR", ColumnType::Text, true, 255, false, true},
        {"MEMO", ColumnType::Memo, false, 0, false, false},
        {"LONGTEXT", ColumnType::Memo, false, 0, false, false},
        {"LONGCHAR", ColumnType::Memo, false, 0, false, false},
        {"NOTE", ColumnType::Memo, false, 0, false, false},
        {"NTEXT", ColumnType::Memo, false, 0, false, false},
        {"BINARY", ColumnType::Binary, true, 255, false, false},
        {"VARBINARY", ColumnType::Binary, true, 255, false, false},
        {"LONGBINARY", ColumnType::OLE, false, 0, false, false},
        {"GENERAL", ColumnType::OLE, false, 0, false, false},
        {"OLEOBJECT", ColumnType::OLE, false, 0, false, false},
        {"IMAGE", ColumnType::OLE, false, 0, false, false},
        {"GUID", ColumnType::GUID, false, 0, false, false},
        {"UNIQUEIDENTIFIER", ColumnType::GUID, false, 0, false, false},
    };
    for (const Entry& e : kTypes) {
        if (iequals(name, e.name)) {
            spec.type = e.type;
            spec.size = e.defaultSize;
            spec.autoIncrement = e.autoInc;
            spec.fixedLength = e.fixed;
            if (e.type == ColumnType::Numeric) {
                spec.precision = 18;
                spec.scale = 0;
            }
            takesSize = e.sized;
            return true;
        }
    }
    return false;
}

ast::Statement parse(std::string_view sql) {
    return Parser(sql).statement();
}

ast::ExprPtr parseExpression(std::string_view text) {
    return Parser(text).lone();
}

}  // namespace jetsql
