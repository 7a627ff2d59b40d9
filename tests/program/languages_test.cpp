// tests/program/languages_test.cpp — the language switch in the running program: the
// start-up Main opens a trace database with the real windows; choosing German in the
// about window's language menu (Help > About) changes the captions of the main window,
// the status window and the grid's column headings at once, while the find dialog keeps
// its fixed English captions.
#include "tracedb/tracedbtestenv.h"

#include "app/frmstatus.h"
#include "app/modmain.h"
#include "app/singleinstance.h"
#include "find/dlgfind.h"
#include "localize/frmabout.h"
#include "strings/languagestate.h"
#include "viewer/frmmain.h"
#include "viewer/frmmainprobe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

using tracedbtest::Session;
using viewer::frmMain;

namespace {

// The grid's column headings, left to right as shown.
QStringList headings(const frmMain& w) {
    QStringList out;
    const QHeaderView* heading = viewer::controls(w).tdbgridData()->horizontalHeader();
    for (int v = 0; v < heading->count(); ++v)
        out << viewer::controls(w)
                   .model()
                   ->headerData(heading->logicalIndex(v), Qt::Horizontal, Qt::DisplayRole)
                   .toString();
    return out;
}

QStringList findCaptions(const find::dlgFind& d) {
    return {d.windowTitle(),
            d.lblFindWhat->text(),
            d.frmDirection->title(),
            d.optionDirectionUp->text(),
            d.optionDirectionDown->text(),
            d.cmdFindNext->text(),
            d.CancelButton->text()};
}

}  // namespace

TEST(ProgramLanguages, GermanChosenInTheAboutWindowChangesEveryWindowButFind) {
    // A channel of the test's own, so that no other copy is found or asked forward.
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));

    Session s;
    const QString path = s.copy(QStringLiteral("newer-format.mdb"));
    app::setProgramArguments({QStringLiteral("-db"), path});
    app::setStartupHooks({[] { return QString(); }, [](int) {}});
    app::Main();
    Session::waitForLoad();
    ASSERT_TRUE(frmMain::exists());
    frmMain& w = frmMain::instance();
    ASSERT_TRUE(w.isVisible());
    ASSERT_EQ(viewer::controls(w).model()->rowCount(), 400);
    ASSERT_EQ(localize::gCurrentLangID(), 1033);

    // A message box would stop the test in its modal loop: it is closed and counted.
    QStringList messages;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                messages << box->text();
                box->done(QMessageBox::Ok);
            }
    });
    closer.start(100);

    // Edit > Find loads the find dialog before the switch.
    viewer::controls(w).action("mnuFind")->trigger();
    ASSERT_TRUE(find::dlgFind::exists());
    const find::dlgFind& findDialog = find::dlgFind::instance();
    const QStringList englishFind = findCaptions(findDialog);
    EXPECT_EQ(englishFind.first(), QStringLiteral("Find"));
    const QStringList englishHeadings = headings(w);
    EXPECT_TRUE(englishHeadings.contains(QStringLiteral("Component")));
    EXPECT_TRUE(englishHeadings.contains(QStringLiteral("Diagnostic")));
    const QString englishTab = viewer::controls(w).find<QTabWidget>("sstabMain")->tabText(0);
    const QString englishStatus = app::frmStatus::instance().lblStatus->text();

    // Help > About shows the about window modally: German is chosen from its language
    // menu while it shows, then OK.
    bool aboutShown = false;
    QString chosen;
    QString aboutCaption;
    QTimer::singleShot(0, [&] {
        localize::frmAbout& about = localize::frmAbout::instance();
        aboutShown = about.isVisible() && about.isModal();
        for (QAction* item : about.mnuLanguageList)
            if (item->data().toString().trimmed() == QStringLiteral("1031")) {
                chosen = item->text();
                item->trigger();
            }
        aboutCaption = about.lblChangeLanguage->text();
        about.cmdOK->click();
    });
    viewer::controls(w).action("mnuAbout")->trigger();
    EXPECT_TRUE(aboutShown);
    ASSERT_FALSE(chosen.isEmpty()) << "no German module beside the test (language_modules)";
    EXPECT_EQ(localize::gCurrentLangID(), 1031);

    // The about window itself.
    EXPECT_EQ(aboutCaption, QStringLiteral("Sprache ändern"));
    // The main window.
    EXPECT_EQ(viewer::controls(w).find<QTabWidget>("sstabMain")->tabText(0),
              QStringLiteral("Diagnosedaten"))
        << englishTab.toStdString();
    EXPECT_EQ(viewer::controls(w).find<QPushButton>("cmdApplyFilter")->text(),
              QStringLiteral("Filter anwenden"));
    EXPECT_EQ(viewer::controls(w).find<QMenu>("mnuFileMenu")->title(), QStringLiteral("&Datei"));
    EXPECT_EQ(viewer::controls(w).action("mnuAbout")->text(), QStringLiteral("Info"));
    // The product name in every language, after the open file's name.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("newer-format.mdb - Vantor Diagnostic Viewer"));
    // The grid: the same columns, German headings.
    const QStringList german = headings(w);
    EXPECT_EQ(german.size(), englishHeadings.size());
    for (const char* heading : {"Datum", "Komponente", "Diagnose", " Nr. "})
        EXPECT_TRUE(german.contains(QString::fromUtf8(heading))) << heading;
    EXPECT_FALSE(german.contains(QStringLiteral("Component")));
    EXPECT_EQ(viewer::controls(w).model()->rowCount(), 400);
    // The status window, loaded by the trace load.
    const app::frmStatus& status = app::frmStatus::instance();
    EXPECT_EQ(status.lblStatus->text(), QStringLiteral("Hier erscheint Ihr Statustext..."))
        << englishStatus.toStdString();
    EXPECT_EQ(status.frameStatus->title(), QStringLiteral("Vantor Diagnostic Viewer"));
    // The find dialog is the one loaded before, with its English captions.
    ASSERT_TRUE(find::dlgFind::exists());
    EXPECT_EQ(&find::dlgFind::instance(), &findDialog);
    EXPECT_EQ(findCaptions(findDialog), englishFind);

    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();

    closer.stop();
    app::stopListeningForActivation();
    // The windows, the hooks and the language go with the session's run.
}

namespace {

// Whether a label shows its whole text: as wide as its text needs, and a wrapped one as
// high as its text needs at its width.
bool labelFits(const QLabel& label) {
    if (label.text().isEmpty() || !label.isVisible())
        return true;
    if (label.wordWrap())
        return label.height() >= label.heightForWidth(label.width());
    return label.width() >= label.sizeHint().width() && label.height() >= label.sizeHint().height();
}

}  // namespace

TEST(ProgramLanguages, EveryShippedLanguageSpeaksItsTableAndEnglishStaysOffered) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));

    Session s;
    app::setProgramArguments({QStringLiteral("-db"), s.copy(QStringLiteral("newer-format.mdb"))});
    app::setStartupHooks({[] { return QString(); }, [](int) {}});
    app::Main();
    Session::waitForLoad();
    ASSERT_TRUE(frmMain::exists());
    frmMain& w = frmMain::instance();
    const viewer::frmMainProbe c = viewer::controls(w);
    const auto placeholder = [&] {
        return c.find<viewer::FilterBar>("filterBar")
            ->findChild<QComboBox*>(QStringLiteral("filterText"))
            ->lineEdit()
            ->placeholderText();
    };
    // The View menu: the menu that holds Compact Rows.
    const auto viewMenu = [&] {
        for (QObject* o : c.action("mnuCompactRows")->associatedObjects())
            if (auto* menu = qobject_cast<QMenu*>(o))
                return menu->title();
        return QString();
    };
    EXPECT_EQ(viewMenu(), QStringLiteral("&View"));

    // Texts of the module (the tab), of the translation table (menus, the filter bar's
    // placeholder, the bookmark check box), and of the table shown by a control built by
    // the filter bar itself; English last, which no module names but the menu offers.
    struct Case {
        int id;
        const char* tab;
        const char* view;
        const char* placeholder;
        const char* bookmarked;
    };
    const Case cases[] = {
        {1031, "Diagnosedaten", "&Ansicht", "Zeilen nach Text filtern", "Nur Zeilen mit Lesezeichen"},
        {1036, "Données de diagnostic", "Affic&hage", "Filtrer les lignes par texte",
         "Lignes avec signet uniquement"},
        {3082, "Datos de diagnóstico", "&Ver", "Filtrar filas por texto", "Solo filas con marcador"},
        {1041, "診断データ", "表示(&V)", "テキストで行をフィルター", "ブックマークした行のみ"},
        {1033, "Diagnostic Data", "&View", "Filter rows by text", "Bookmarked rows only"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        bool found = false;
        QStringList cut;
        QTimer::singleShot(0, [&] {
            localize::frmAbout& about = localize::frmAbout::instance();
            for (QAction* item : about.mnuLanguageList)
                if (item->data().toString().trimmed().toInt() == k.id) {
                    found = true;
                    item->trigger();
                    break;
                }
            // The about window re-laid out for the new texts: none is cut.
            for (const QLabel* label : about.findChildren<QLabel*>())
                if (!labelFits(*label))
                    cut << label->objectName() + u'=' + label->text();
            about.cmdOK->click();
        });
        c.action("mnuAbout")->trigger();
        ASSERT_TRUE(found) << "the language menu does not offer it";
        EXPECT_EQ(localize::gCurrentLangID(), k.id);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
        EXPECT_EQ(c.find<QTabWidget>("sstabMain")->tabText(0), QString::fromUtf8(k.tab));
        EXPECT_EQ(viewMenu(), QString::fromUtf8(k.view));
        EXPECT_EQ(placeholder(), QString::fromUtf8(k.placeholder));
        EXPECT_EQ(c.find<QCheckBox>("chkBookmarkedOnly")->text(), QString::fromUtf8(k.bookmarked));
        // Within each menu, and among the menus, every accelerator key is used once.
        const auto clash = [](const QList<QAction*>& actions) {
            QStringList keys;
            for (const QAction* a : actions) {
                const QString text = QString(a->text()).replace(QStringLiteral("&&"), QString());
                const qsizetype at = text.indexOf(u'&');
                if (at >= 0 && at + 1 < text.size())
                    keys << text.mid(at + 1, 1).toLower();
            }
            return keys.removeDuplicates() > 0 ? keys.join(u' ') : QString();
        };
        EXPECT_EQ(clash(w.menuBar()->actions()), QString());
        for (const QAction* top : w.menuBar()->actions()) {
            if (top->menu()) {
                EXPECT_EQ(clash(top->menu()->actions()), QString()) << top->text().toStdString();
            }
        }
        // The column choice of the filter bar names the trace column as the grid does.
        const auto* column = c.find<viewer::FilterBar>("filterBar")
                                 ->findChild<QComboBox*>(QStringLiteral("filterColumn"));
        EXPECT_EQ(column->itemText(0),
                  c.model()
                      ->headerData(c.model()->columnOf(QStringLiteral("Trace")), Qt::Horizontal,
                                   Qt::DisplayRole)
                      .toString());
    }
    app::stopListeningForActivation();
}
