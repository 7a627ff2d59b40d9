// tracedb/mdltraces.cpp — the merge of the macro-trace fragments.
#include "tracedb/mdltraces.h"

#include "ado/recordset.h"
#include "applog/procedure.h"
#include "applog/runtimeerrors.h"
#include "base/error.h"
#include "run/run.h"
#include "tracedb/values.h"

namespace tracedb {

QDomDocument& gMacroTracesDoc() {
    static const run::Slot<QDomDocument> doc;
    return doc.get();
}

namespace {

// The run time's numbers for what a fragment can lack, so that the entries read as the
// support engineers know them.
using applog::kInvalidUseOfNull;  // no such attribute
using applog::kObjectNotSet;      // no such element

[[noreturn]] void fail(int32_t number, const QString& description) {
    throw base::Error(number, description.toStdString());
}

// The first GA child of ROOT whose NAME is NAME exactly.
QDomElement findGroup(const QDomElement& root, const QString& name) {
    for (QDomElement ga = root.firstChildElement(QStringLiteral("GA")); !ga.isNull();
         ga = ga.nextSiblingElement(QStringLiteral("GA"))) {
        if (ga.attribute(QStringLiteral("NAME")) == name && ga.hasAttribute(QStringLiteral("NAME")))
            return ga;
    }
    return {};
}

}  // namespace

void initMacroTraces(ado::Recordset& rows) {
    applog::Procedure proc(QStringLiteral("[mdlTraces]initMacroTraces"), applog::Form::Uncounted,
                           applog::Trace::Yes);
    proc.step([] {
        gMacroTracesDoc() = QDomDocument();
        gMacroTracesDoc().appendChild(
            gMacroTracesDoc().createElement(QStringLiteral("HYBRIDTRACES")));
    });
    QDomElement merged = gMacroTracesDoc().documentElement();

    bool more = false;
    proc.step([&] {
        more = rows.recordCount() > 0;
        if (more)
            rows.moveFirst();
    });
    // One scratch document serves every row; each parse replaces what it held.
    QDomDocument scratch;
    while (more && !rows.eof()) {
        QDomElement ga;
        QString name;
        bool named = false;
        QDomElement trace;
        proc.step([&] {
            scratch.clear();
            QString message;
            int line = 0;
            int column = 0;
            if (!scratch.setContent(valueText(rows.field("Data")), &message, &line, &column))
                fail(kObjectNotSet,
                     QStringLiteral("The macro-trace definition is not well-formed XML: %1 "
                                    "(line %2, column %3)")
                         .arg(message)
                         .arg(line)
                         .arg(column));
        });
        proc.step([&] {
            const QDomElement root = scratch.documentElement();
            if (root.isNull() || root.tagName() != QStringLiteral("GA"))
                fail(kObjectNotSet, QStringLiteral("The macro-trace definition has no GA root"));
            ga = root;
            if (!ga.hasAttribute(QStringLiteral("NAME")))
                fail(kInvalidUseOfNull, QStringLiteral("The GA of a macro-trace definition has "
                                                       "no NAME"));
            name = ga.attribute(QStringLiteral("NAME"));
            named = true;
        });
        proc.step([&] {
            trace = ga.firstChildElement(QStringLiteral("TRACE"));
            if (trace.isNull())
                fail(kObjectNotSet,
                     QStringLiteral("The macro-trace group %1 has no TRACE").arg(name));
            if (!trace.hasAttribute(QStringLiteral("NAME")))
                fail(kInvalidUseOfNull,
                     QStringLiteral("A TRACE of the macro-trace group %1 has no NAME").arg(name));
        });
        proc.step([&] {
            if (!named)
                return;
            QDomElement existing = findGroup(merged, name);
            if (existing.isNull()) {
                merged.appendChild(gMacroTracesDoc().importNode(ga, true));
                return;
            }
            // A later row of a known group adds its first macro trace only.
            if (trace.isNull())
                fail(kObjectNotSet,
                     QStringLiteral("The macro-trace group %1 has no TRACE to add").arg(name));
            existing.appendChild(gMacroTracesDoc().importNode(trace, true));
        });
        bool moved = false;
        proc.step([&] {
            rows.moveNext();
            moved = true;
        });
        if (!moved)
            break;
    }
}

}  // namespace tracedb
