// viewer tests — the bookmarks and notes a trace file holds, read through a connection of
// its own (not the window's), so that a test sees what was really written to that file.
#pragma once

#include "ado/connection.h"
#include "ado/recordset.h"
#include "ado/rowmarks.h"
#include "tracedb/moddatabase.h"

#include <gtest/gtest.h>
#include <QString>

#include <map>
#include <string>

// Trace text -> mark, for the rows with a bookmark or a note.
inline std::map<QString, ado::RowMark> marksInFile(const QString& path) {
    ado::Connection c;
    c.setConnectionString(tracedb::connectionString(path).toStdString());
    c.open();
    ado::Recordset rs;
    rs.open("SELECT Trace, Highlight, NotePresent, Notes FROM tblTraces", c);
    std::map<QString, ado::RowMark> out;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        ado::RowMark mark;
        mark.bookmarked = rs.field("Highlight") == jet::Value{true};
        if (rs.field("NotePresent") == jet::Value{true})
            mark.note = std::get<std::string>(rs.field("Notes"));
        else
            EXPECT_EQ(rs.field("Notes"), jet::Value{});  // an empty note clears both
        if (!mark.empty())
            out[QString::fromStdString(std::get<std::string>(rs.field("Trace")))] = mark;
    }
    return out;
}
