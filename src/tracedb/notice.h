// tracedb/notice.h — what the trace database has to tell the user, as data: the kind of
// event and its values (the file, what the engine found, how many traces). The window layer
// words each one in the user's language (viewer/noticewording.h) and shows it; this layer
// never writes a sentence for the user.
//
// Every notice is also the program's support record: it is logged when it happens (also
// before any window exists, at start-up), with the very text the user sees, through the
// wording the start-up installs (setNoticeWording). Without one (a test of this layer
// alone), the log names the kind and its values.
#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <utility>

namespace tracedb {

enum class NoticeKind {
    Worded,             // TEXT is already the user's words (the engine's own sentence, a window's)
    OpeningCancelled,   // the status window's Cancel stopped the opening of PATH; nothing written
    ReadOnly,           // PATH cannot be written: opened for viewing, not upgraded
    Missing,            // PATH cannot be opened: no such file
    OtherJetFormat,     // PATH cannot be opened: Jet 3 or ACE
    NotJet4,            // PATH cannot be opened: not a Jet 4 database at all
    LockedAtOpening,    // PATH cannot be opened: another program holds its lock
    DamagedAtOpening,   // PATH cannot be opened: damaged, DETAIL what was found
    CannotOpen,         // PATH cannot be opened: DETAIL the engine's own words
    ChangedOnDisk,      // PATH changed on disk since it was opened
    UnreadableTraces,   // traces of PATH could not be read: the UNREADABLE counts
    LoadStopped,        // the load of PATH's traces stopped early: DETAIL why
    LockedNotUpgraded,  // PATH is being changed by another program: viewed only, not upgraded
    Damaged,            // PATH is damaged (DETAIL): viewed only; ROWS traces read (-1: not
                        // counted), NOT_UPGRADED when it was not upgraded either
    TracesNotLoaded,    // PATH's traces could not be loaded (a view of several): DETAIL why
};

struct Notice {
    NoticeKind kind = NoticeKind::Worded;
    QString path;
    QString detail;  // what was found, in the engine's words
    QString text;    // Worded only
    long rows = -1;
    bool notUpgraded = false;
    // What of tblTraces was passed over: damaged pages, impossible rows, broken trace texts.
    struct Unreadable {
        size_t pages = 0;
        size_t rows = 0;
        size_t values = 0;
    } unreadable;
    // The window offers to open the database (or the view of several) again.
    bool offerReload = false;

    static Notice worded(const QString& text) {
        Notice n;
        n.text = text;
        return n;
    }
    static Notice about(NoticeKind kind, const QString& path, const QString& detail = {}) {
        Notice n;
        n.kind = kind;
        n.path = path;
        n.detail = detail;
        return n;
    }
    Notice&& offeringReload(bool offer = true) && {
        offerReload = offer;
        return std::move(*this);
    }
};

// The user's words for a notice, installed by the start-up (and by the main window).
using NoticeWording = std::function<QString(const Notice&)>;
void setNoticeWording(NoticeWording wording);
// NOTICE as the user reads it; without a wording installed, its kind and values.
QString noticeLogText(const Notice& notice);

}  // namespace tracedb
