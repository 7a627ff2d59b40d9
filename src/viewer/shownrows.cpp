// viewer/shownrows.cpp — the grid's rows and columns at one moment, and their text forms
// (see shownrows.h).
#include "viewer/shownrows.h"

#include "viewer/tracegrid.h"
#include "viewer/tracegridmodel.h"

#include "ado/recordset.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>

#include <algorithm>

namespace viewer {

namespace {

// The columns of GRID in the order the user sees them, without a hidden one.
void takeColumns(const TraceGrid& grid, const ado::Recordset& rs, ShownRows& out) {
    const QHeaderView* heading = grid.horizontalHeader();
    const std::vector<std::string> names = rs.fieldNames();
    for (int visual = 0; visual < heading->count(); ++visual) {
        const int logical = heading->logicalIndex(visual);
        if (logical < 0 || heading->isSectionHidden(logical) ||
            static_cast<size_t>(logical) >= names.size())
            continue;
        out.fields.push_back(static_cast<size_t>(logical));
        out.names.push_back(names[static_cast<size_t>(logical)]);
    }
}

}  // namespace

char fieldSeparator(TextForm form) {
    return form == TextForm::Csv ? ',' : '\t';
}

ShownRows shownRows(const TraceGrid& grid, bool selectedOnly) {
    ShownRows out;
    const TraceGridModel& model = *grid.gridModel();
    const ado::Recordset* rs = model.recordset();
    if (!rs || !rs->isOpen())
        return out;
    out.store = rs->sharedStore();
    takeColumns(grid, *rs, out);
    const long count = rs->recordCount();
    const auto add = [&](long position) {
        if (position >= 0 && position < count)
            out.storeRows.push_back(static_cast<uint32_t>(rs->rowAt(static_cast<size_t>(position))));
    };
    if (selectedOnly) {
        std::vector<long> positions = grid.selectedPositions();
        if (positions.empty())
            positions.push_back(model.positionOf(grid.currentIndex().row()));
        for (const long p : positions)
            add(p);
        return out;
    }
    const int rows = model.shownRowCount();
    out.storeRows.reserve(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r)
        add(model.positionOf(r));
    return out;
}

ShownRows rowsAt(const ado::Recordset& rs, const std::vector<long>& positions) {
    ShownRows out;
    if (!rs.isOpen())
        return out;
    out.store = rs.sharedStore();
    out.names = rs.fieldNames();
    for (size_t c = 0; c < out.names.size(); ++c)
        out.fields.push_back(c);
    const long count = rs.recordCount();
    out.storeRows.reserve(positions.size());
    for (const long p : positions)
        if (p >= 0 && p < count)
            out.storeRows.push_back(static_cast<uint32_t>(rs.rowAt(static_cast<size_t>(p))));
    return out;
}

ShownRows allRows(const ado::Recordset& rs) {
    std::vector<long> positions(static_cast<size_t>(std::max(0L, rs.isOpen() ? rs.recordCount() : 0)));
    for (size_t p = 0; p < positions.size(); ++p)
        positions[p] = static_cast<long>(p);
    return rowsAt(rs, positions);
}

void appendField(std::string_view field, TextForm form, std::string& out) {
    const bool quoted =
        form != TextForm::Export &&
        field.find_first_of(form == TextForm::Csv ? std::string_view("\t\r\n\",")
                                                  : std::string_view("\t\r\n\"")) !=
            std::string_view::npos;
    if (!quoted) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

std::string headingText(const ShownRows& rows, TextForm form) {
    std::string out;
    for (size_t i = 0; i < rows.names.size(); ++i) {
        if (i > 0)
            out += fieldSeparator(form);
        appendField(rows.names[i], form, out);
    }
    return out + "\r\n";
}

void appendRowsText(const ShownRows& rows, size_t from, size_t to, TextForm form,
                    const RegionalFormat& format, std::string& out) {
    if (!rows.store)
        return;
    to = std::min(to, rows.size());
    const char separator = fieldSeparator(form);
    std::string cell;
    for (size_t i = from; i < to; ++i) {
        const size_t row = rows.storeRows[i];
        for (size_t c = 0; c < rows.fields.size(); ++c) {
            if (c > 0)
                out += separator;
            if (form == TextForm::Export) {
                format.append(*rows.store, row, rows.fields[c], out);
            } else {
                cell.clear();
                format.append(*rows.store, row, rows.fields[c], cell);
                appendField(cell, form, out);
            }
        }
        out += "\r\n";
    }
}

QString rowsText(const ShownRows& rows, TextForm form) {
    const RegionalFormat format;
    std::string text = headingText(rows, form);
    appendRowsText(rows, 0, rows.size(), form, format, text);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void copyRows(const ShownRows& rows, TextForm form) {
    copyText(rowsText(rows, form), form);
}

void copyText(const QString& text, TextForm form) {
    auto* data = new QMimeData();
    data->setText(text);
    data->setData(form == TextForm::Csv ? QStringLiteral("text/csv")
                                        : QStringLiteral("text/tab-separated-values"),
                  text.toUtf8());
    QGuiApplication::clipboard()->setMimeData(data);
}

}  // namespace viewer
