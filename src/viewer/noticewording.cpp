// viewer/noticewording.cpp — the wording of the trace database's notices.
#include "viewer/noticewording.h"

#include <QCoreApplication>
#include <QStringList>

namespace viewer {

namespace {

using tracedb::Notice;
using tracedb::NoticeKind;

// "2 damaged pages, whose traces are not shown; 1 trace text, shown empty": what of the
// traces could not be read, each count with its noun in the right number.
QString unreadableParts(const Notice::Unreadable& counts) {
    QStringList parts;
    auto add = [&parts](size_t n, const char* one, const char* many, const char* after) {
        if (n > 0)
            parts << QString::number(n) + QLatin1Char(' ') +
                         QString::fromUtf8(n == 1 ? one : many) + QString::fromUtf8(after);
    };
    add(counts.pages, "damaged page", "damaged pages", ", whose traces are not shown");
    add(counts.rows, "trace", "traces", ", not shown");
    add(counts.values, "trace text", "trace texts", ", shown empty");
    return parts.join(QStringLiteral("; "));
}

QString damagedText(const Notice& n) {
    const bool counted = n.rows >= 0;
    QString text;
    if (n.notUpgraded && counted)
        text = QCoreApplication::translate(
            "Notices",
            "The trace database %1 is damaged (%2). It was opened for reading only and "
            "was not upgraded; %3 traces could be read.");
    else if (n.notUpgraded)
        text = QCoreApplication::translate(
            "Notices",
            "The trace database %1 is damaged (%2). It was opened for reading only and "
            "was not upgraded; the traces that can be read are shown.");
    else if (counted)
        text = QCoreApplication::translate(
            "Notices",
            "The trace database %1 is damaged (%2). It was opened for reading only; %3 "
            "traces could be read.");
    else
        text = QCoreApplication::translate(
            "Notices",
            "The trace database %1 is damaged (%2). It was opened for reading only; the "
            "traces that can be read are shown.");
    // One pass over the markers: a %-sign in the file's name is not taken for one.
    return counted ? text.arg(n.path, n.detail, QString::number(n.rows))
                   : text.arg(n.path, n.detail);
}

}  // namespace

QString noticeText(const Notice& n) {
    switch (n.kind) {
        case NoticeKind::Worded:
            return n.text;
        case NoticeKind::OpeningCancelled:
            return QCoreApplication::translate(
                       "Notices",
                       "The opening of the trace database %1 was cancelled. It was not changed.")
                .arg(n.path);
        case NoticeKind::ReadOnly:
            return QCoreApplication::translate(
                       "Notices",
                       "The trace database %1 is read-only. It was opened for viewing and was not "
                       "upgraded to the newer format.")
                .arg(n.path);
        case NoticeKind::Missing:
            return QCoreApplication::translate(
                       "Notices",
                       "The trace database %1 cannot be opened: the file does not exist.")
                .arg(n.path);
        case NoticeKind::OtherJetFormat:
            return QCoreApplication::translate(
                       "Notices",
                       "The trace database %1 cannot be opened: it is in the Jet 3 or ACE (Access "
                       "97, or Access 2007 and later) format, which this version does not read.")
                .arg(n.path);
        case NoticeKind::NotJet4:
            return QCoreApplication::translate(
                       "Notices",
                       "The trace database %1 cannot be opened: it is not a Jet 4 (Access "
                       "2000-2003) database.")
                .arg(n.path);
        case NoticeKind::LockedAtOpening:
            return QCoreApplication::translate(
                       "Notices",
                       "The trace database %1 cannot be opened: it is locked by another program.")
                .arg(n.path);
        case NoticeKind::DamagedAtOpening:
            return QCoreApplication::translate(
                       "Notices",
                       "The trace database %1 cannot be opened: the file is damaged (%2).")
                .arg(n.path, n.detail);
        case NoticeKind::CannotOpen:
            return QCoreApplication::translate("Notices",
                                               "The trace database %1 cannot be opened: %2.")
                .arg(n.path, n.detail);
        case NoticeKind::ChangedOnDisk:
            return QCoreApplication::translate(
                       "Notices",
                       "The trace database %1 has changed on disk since it was opened. The traces "
                       "shown are those it held then; reload it to see what it holds now.")
                .arg(n.path);
        case NoticeKind::UnreadableTraces:
            return QCoreApplication::translate(
                       "Notices",
                       "Not every trace in %1 could be read; the file is damaged. Could not be "
                       "read: %2.")
                .arg(n.path, unreadableParts(n.unreadable));
        case NoticeKind::LoadStopped:
            return QCoreApplication::translate("Notices",
                                               "Not all traces of %1 could be loaded: %2")
                .arg(n.path, n.detail);
        case NoticeKind::LockedNotUpgraded:
            return QCoreApplication::translate(
                       "Notices",
                       "The trace database %1 is locked by another program. It was opened for "
                       "reading only and was not upgraded.")
                .arg(n.path);
        case NoticeKind::Damaged:
            return damagedText(n);
        case NoticeKind::TracesNotLoaded:
            return QCoreApplication::translate("Notices",
                                               "The traces of %1 could not be loaded: %2")
                .arg(n.path, n.detail);
    }
    return n.text;
}

}  // namespace viewer
