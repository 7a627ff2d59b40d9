// tracedb/adodump.cpp — the adapters from the data-access objects to the views the log's
// dumps read, and the dump calls on the real objects.
#include "tracedb/adodump.h"

#include "base/error.h"

#include <string>
#include <variant>

namespace tracedb {

namespace {

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The column type a parameter value is held in: its own, so the store keeps it unconverted.
// A null parameter has no type; Text holds it.
jet::ColumnType columnTypeOf(const jet::Value& value) {
    using T = jet::ColumnType;
    struct Visitor {
        T operator()(std::monostate) const { return T::Text; }
        T operator()(bool) const { return T::Boolean; }
        T operator()(uint8_t) const { return T::Byte; }
        T operator()(int16_t) const { return T::Integer; }
        T operator()(int32_t) const { return T::Long; }
        T operator()(jet::Currency) const { return T::Currency; }
        T operator()(float) const { return T::Single; }
        T operator()(double) const { return T::Double; }
        T operator()(jet::DateTime) const { return T::DateTime; }
        T operator()(const jet::Bytes&) const { return T::Binary; }
        T operator()(const std::string&) const { return T::Memo; }
        T operator()(const jet::Guid&) const { return T::GUID; }
        T operator()(const jet::Decimal&) const { return T::Numeric; }
    };
    return std::visit(Visitor{}, value);
}

[[noreturn]] void noSuchItem(int index) {
    throw base::Error(base::err::kInvalidArgument,
                      "Item cannot be found in the collection: " + std::to_string(index));
}

}  // namespace

int AdoRecordsetView::fieldCount() const {
    return static_cast<int>(rs_.fieldCount());
}

QString AdoRecordsetView::fieldName(int index) const {
    const auto& fields = rs_.fields();
    if (index < 0 || static_cast<size_t>(index) >= fields.size())
        noSuchItem(index);
    return fromUtf8(fields[static_cast<size_t>(index)].name);
}

std::optional<QString> AdoRecordsetView::fieldText(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= rs_.fieldCount())
        noSuchItem(index);
    const long position = rs_.absolutePosition();
    if (position < 1)
        throw base::Error(base::err::kBofEof,
                          "Either BOF or EOF is True, or the current record has been deleted.");
    // The cell in place, in the text GetString gives it; no copy of the value.
    const ado::RowStore& store = rs_.store();
    const size_t row = rs_.rowAt(static_cast<size_t>(position - 1));
    const auto column = static_cast<size_t>(index);
    if (store.isNull(row, column))
        return std::nullopt;
    std::string text;
    store.appendText(row, column, text);
    return fromUtf8(text);
}

AdoCommandView::AdoCommandView(const ado::Command& cmd) : cmd_(cmd) {
    const auto& parameters = cmd_.parameters();
    std::vector<ado::FieldInfo> fields;
    jetsql::RowBatch row;
    row.rowCount = 1;
    for (const auto& parameter : parameters) {
        ado::FieldInfo field;
        field.name = parameter.name;
        field.type = columnTypeOf(parameter.value);
        field.kind = ado::cellKindOf(field.type);
        fields.push_back(std::move(field));
        row.columns.push_back({parameter.value});
    }
    if (parameters.empty())
        return;
    values_ = std::make_unique<ado::RowStore>(std::move(fields));
    values_->append(row);
}

AdoCommandView::~AdoCommandView() = default;

QString AdoCommandView::commandText() const {
    return fromUtf8(cmd_.commandText());
}

int AdoCommandView::parameterCount() const {
    return values_ ? static_cast<int>(values_->fields().size()) : 0;
}

QString AdoCommandView::parameterName(int index) const {
    if (index < 0 || index >= parameterCount())
        noSuchItem(index);
    return fromUtf8(values_->fields()[static_cast<size_t>(index)].name);
}

std::optional<QString> AdoCommandView::parameterText(int index) const {
    if (index < 0 || index >= parameterCount())
        noSuchItem(index);
    const auto column = static_cast<size_t>(index);
    if (values_->isNull(0, column))
        return std::nullopt;
    std::string text;
    values_->appendText(0, column, text);
    return fromUtf8(text);
}

void dumpRecordsets(applog::classLog& log, ado::Recordset* rs, const QString& procedure) {
    if (rs == nullptr) {
        log.dumpRecordsets(nullptr, procedure);
        return;
    }
    AdoRecordsetView view(*rs);
    log.dumpRecordsets(&view, procedure);
}

void dumpCommandObject(applog::classLog& log, const ado::Command& cmd, const QString& procedure) {
    const AdoCommandView view(cmd);
    log.dumpCommandObject(view, procedure);
}

}  // namespace tracedb
