// tests/viewer/noticewording_test.cpp — the trace database's notices as the user reads them:
// each kind with its values put in, in English and in a shipped language.
#include "viewer/noticewording.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

#include <vector>

using tracedb::Notice;
using tracedb::NoticeKind;

namespace {

struct Worded {
    const char* name;
    Notice notice;
    const char* english;
    const char* german;
};

Notice about(NoticeKind kind, const char* detail = "", long rows = -1, bool notUpgraded = false) {
    // A %-sign in the file's name is the file's, never a marker for the values after it.
    Notice n = Notice::about(kind, QStringLiteral("/logs/100%2.mdb"), QString::fromUtf8(detail));
    n.rows = rows;
    n.notUpgraded = notUpgraded;
    return n;
}

Notice unreadable(size_t pages, size_t rows, size_t values) {
    Notice n = about(NoticeKind::UnreadableTraces);
    n.unreadable = {pages, rows, values};
    return n;
}

const std::vector<Worded>& cases() {
    static const std::vector<Worded> all = {
        {"worded as given", Notice::worded(QStringLiteral("A journal was set aside.")),
         "A journal was set aside.", "A journal was set aside."},
        {"cancelled", about(NoticeKind::OpeningCancelled),
         "The opening of the trace database /logs/100%2.mdb was cancelled. It was not changed.",
         "Das Öffnen der Diagnosedatenbank /logs/100%2.mdb wurde abgebrochen. Sie wurde nicht "
         "verändert."},
        {"read-only", about(NoticeKind::ReadOnly),
         "The trace database /logs/100%2.mdb is read-only. It was opened for viewing and was "
         "not upgraded to the newer format.",
         "Die Diagnosedatenbank /logs/100%2.mdb ist schreibgeschützt. Sie wurde zum Ansehen "
         "geöffnet und nicht auf das neuere Format aktualisiert."},
        {"missing", about(NoticeKind::Missing),
         "The trace database /logs/100%2.mdb cannot be opened: the file does not exist.",
         "Die Diagnosedatenbank /logs/100%2.mdb kann nicht geöffnet werden: Die Datei ist nicht "
         "vorhanden."},
        {"Jet 3 or ACE", about(NoticeKind::OtherJetFormat),
         "The trace database /logs/100%2.mdb cannot be opened: it is in the Jet 3 or ACE "
         "(Access 97, or Access 2007 and later) format, which this version does not read.",
         "Die Diagnosedatenbank /logs/100%2.mdb kann nicht geöffnet werden: Sie liegt im Format "
         "Jet 3 oder ACE (Access 97 bzw. Access 2007 und neuer) vor, das diese Version nicht "
         "liest."},
        {"not Jet 4", about(NoticeKind::NotJet4),
         "The trace database /logs/100%2.mdb cannot be opened: it is not a Jet 4 (Access "
         "2000-2003) database.",
         "Die Diagnosedatenbank /logs/100%2.mdb kann nicht geöffnet werden: Sie ist keine "
         "Jet-4-Datenbank (Access 2000-2003)."},
        {"locked at opening", about(NoticeKind::LockedAtOpening),
         "The trace database /logs/100%2.mdb cannot be opened: it is locked by another program.",
         "Die Diagnosedatenbank /logs/100%2.mdb kann nicht geöffnet werden: Sie ist von einem "
         "anderen Programm gesperrt."},
        {"damaged at opening", about(NoticeKind::DamagedAtOpening, "truncated: 6000 bytes"),
         "The trace database /logs/100%2.mdb cannot be opened: the file is damaged (truncated: "
         "6000 bytes).",
         "Die Diagnosedatenbank /logs/100%2.mdb kann nicht geöffnet werden: Die Datei ist "
         "beschädigt (truncated: 6000 bytes)."},
        {"cannot open", about(NoticeKind::CannotOpen, "permission denied"),
         "The trace database /logs/100%2.mdb cannot be opened: permission denied.",
         "Die Diagnosedatenbank /logs/100%2.mdb kann nicht geöffnet werden: permission denied."},
        {"changed on disk", about(NoticeKind::ChangedOnDisk),
         "The trace database /logs/100%2.mdb has changed on disk since it was opened. The "
         "traces shown are those it held then; reload it to see what it holds now.",
         "Die Diagnosedatenbank /logs/100%2.mdb wurde seit dem Öffnen auf der Festplatte "
         "geändert. Angezeigt werden die Traces, die sie damals enthielt; laden Sie sie neu, um "
         "ihren jetzigen Inhalt zu sehen."},
        {"unreadable, one of each", unreadable(1, 1, 1),
         "Not every trace in /logs/100%2.mdb could be read; the file is damaged. Could not be "
         "read: 1 damaged page, whose traces are not shown; 1 trace, not shown; 1 trace text, "
         "shown empty.",
         "Nicht alle Traces in /logs/100%2.mdb konnten gelesen werden; die Datei ist "
         "beschädigt. Nicht lesbar: 1 damaged page, whose traces are not shown; 1 trace, not "
         "shown; 1 trace text, shown empty."},
        {"unreadable, several texts only", unreadable(0, 0, 3),
         "Not every trace in /logs/100%2.mdb could be read; the file is damaged. Could not be "
         "read: 3 trace texts, shown empty.",
         "Nicht alle Traces in /logs/100%2.mdb konnten gelesen werden; die Datei ist "
         "beschädigt. Nicht lesbar: 3 trace texts, shown empty."},
        {"unreadable, pages and rows", unreadable(2, 5, 0),
         "Not every trace in /logs/100%2.mdb could be read; the file is damaged. Could not be "
         "read: 2 damaged pages, whose traces are not shown; 5 traces, not shown.",
         "Nicht alle Traces in /logs/100%2.mdb konnten gelesen werden; die Datei ist "
         "beschädigt. Nicht lesbar: 2 damaged pages, whose traces are not shown; 5 traces, not "
         "shown."},
        {"load stopped", about(NoticeKind::LoadStopped, "read error at page 12"),
         "Not all traces of /logs/100%2.mdb could be loaded: read error at page 12",
         "Nicht alle Traces von /logs/100%2.mdb konnten geladen werden: read error at page 12"},
        {"locked, not upgraded", about(NoticeKind::LockedNotUpgraded),
         "The trace database /logs/100%2.mdb is locked by another program. It was opened for "
         "reading only and was not upgraded.",
         "Die Diagnosedatenbank /logs/100%2.mdb ist von einem anderen Programm gesperrt. Sie "
         "wurde nur zum Lesen geöffnet und nicht aktualisiert."},
        {"damaged, not upgraded, counted", about(NoticeKind::Damaged, "bad page 7", 120, true),
         "The trace database /logs/100%2.mdb is damaged (bad page 7). It was opened for reading "
         "only and was not upgraded; 120 traces could be read.",
         "Die Diagnosedatenbank /logs/100%2.mdb ist beschädigt (bad page 7). Sie wurde nur zum "
         "Lesen geöffnet und nicht aktualisiert; 120 Traces konnten gelesen werden."},
        {"damaged, not upgraded", about(NoticeKind::Damaged, "bad page 7", -1, true),
         "The trace database /logs/100%2.mdb is damaged (bad page 7). It was opened for reading "
         "only and was not upgraded; the traces that can be read are shown.",
         "Die Diagnosedatenbank /logs/100%2.mdb ist beschädigt (bad page 7). Sie wurde nur zum "
         "Lesen geöffnet und nicht aktualisiert; die lesbaren Traces werden angezeigt."},
        {"damaged, counted (none)", about(NoticeKind::Damaged, "bad page 7", 0),
         "The trace database /logs/100%2.mdb is damaged (bad page 7). It was opened for reading "
         "only; 0 traces could be read.",
         "Die Diagnosedatenbank /logs/100%2.mdb ist beschädigt (bad page 7). Sie wurde nur zum "
         "Lesen geöffnet; 0 Traces konnten gelesen werden."},
        {"damaged", about(NoticeKind::Damaged, "bad page 7"),
         "The trace database /logs/100%2.mdb is damaged (bad page 7). It was opened for reading "
         "only; the traces that can be read are shown.",
         "Die Diagnosedatenbank /logs/100%2.mdb ist beschädigt (bad page 7). Sie wurde nur zum "
         "Lesen geöffnet; die lesbaren Traces werden angezeigt."},
        {"traces not loaded", about(NoticeKind::TracesNotLoaded, "no such column %1"),
         "The traces of /logs/100%2.mdb could not be loaded: no such column %1",
         "Die Traces von /logs/100%2.mdb konnten nicht geladen werden: no such column %1"},
    };
    return all;
}

}  // namespace

TEST(NoticeWording, EachKindInEnglish) {
    for (const Worded& c : cases())
        EXPECT_EQ(viewer::noticeText(c.notice).toStdString(), c.english) << c.name;
}

#ifdef VDV_TRANSLATION_DEU
TEST(NoticeWording, EachKindInAShippedLanguage) {
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(VDV_TRANSLATION_DEU)));
    ASSERT_TRUE(QCoreApplication::installTranslator(&german));
    for (const Worded& c : cases())
        EXPECT_EQ(viewer::noticeText(c.notice).toStdString(), c.german) << c.name;
    QCoreApplication::removeTranslator(&german);
}
#endif
