// tracedb/adodump.h — the log's recordset and command dumps on the data-access objects: the
// adapters that show an ado::Recordset and an ado::Command through the two views the dumps
// read, and the calls the program makes with the real objects. They live here, in the layer
// above both the log and the data-access objects, so that the log links neither.
//
// Values are written in the recordset's GetString form (text as it is, numbers in decimal,
// Yes/No as True/False, dates in the US general date form "M/D/YYYY h:mm:ss AM"): the
// form the data-access objects already give a row as text, and the one the dictionary dump
// uses for Booleans, so the three dumps of one log agree. A null adds nothing.
//
// Use: tracedb::dumpRecordsets(gLog(), rs, strProcedure) with rs the recordset (or null);
// tracedb::dumpCommandObject(gLog(), oCommand, strProcedure).
#pragma once

#include "ado/command.h"
#include "ado/recordset.h"
#include "ado/rowstore.h"
#include "applog/classlog.h"
#include "applog/dumpviews.h"

#include <QString>

#include <memory>
#include <optional>

namespace tracedb {

// A recordset as the dump walks it. The dump moves it from its current row to EOF; it
// reads the rows visible on this thread, so a recordset still fetching is left at the
// end of the rows that have arrived. Failures of the recordset (no current row, an
// unknown field) are its own base::Error and reach the caller.
class AdoRecordsetView final : public applog::RecordsetView {
  public:
    explicit AdoRecordsetView(ado::Recordset& rs) : rs_(rs) {}

    bool isOpen() const override { return rs_.isOpen(); }
    // A closed recordset has no current row: both are true rather than a failure.
    bool isBOF() const override { return !rs_.isOpen() || rs_.bof(); }
    bool isEOF() const override { return !rs_.isOpen() || rs_.eof(); }
    int fieldCount() const override;
    QString fieldName(int index) const override;
    std::optional<QString> fieldText(int index) const override;
    void moveNext() override { rs_.moveNext(); }

  private:
    ado::Recordset& rs_;
};

// A command's text and parameters. The parameter values are taken when the view is made
// (the dump then writes what the command held at that moment).
class AdoCommandView final : public applog::CommandView {
  public:
    explicit AdoCommandView(const ado::Command& cmd);
    ~AdoCommandView() override;
    AdoCommandView(const AdoCommandView&) = delete;
    AdoCommandView& operator=(const AdoCommandView&) = delete;

    QString commandText() const override;
    int parameterCount() const override;
    QString parameterName(int index) const override;
    std::optional<QString> parameterText(int index) const override;

  private:
    const ado::Command& cmd_;
    // The parameter values as one row, a column each, so that they get the text the
    // recordset gives its own cells.
    std::unique_ptr<ado::RowStore> values_;
};

// The log's dumps of the real objects (see classLog::dumpRecordsets and dumpCommandObject).
// A null recordset writes nothing.
void dumpRecordsets(applog::classLog& log, ado::Recordset* rs, const QString& procedure);
void dumpCommandObject(applog::classLog& log, const ado::Command& cmd, const QString& procedure);

}  // namespace tracedb
