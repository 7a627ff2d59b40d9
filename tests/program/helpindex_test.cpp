// tests/program/helpindex_test.cpp — every command of the main window's menus can be
// looked up in the user guide's keyword index: the menus are read from the real window
// (as built by the start-up, in English), the index from resources/help/keywords.hhk.
#include "tracedb/tracedbtestenv.h"

#include "app/modmain.h"
#include "app/singleinstance.h"
#include "help/sitemap.h"
#include "viewer/frmmain.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <functional>

using tracedbtest::Session;
using viewer::frmMain;

namespace {

// A command as the index names it: without its accelerator and its trailing ellipsis.
QString commandName(const QString& text) {
    QString name = text;
    name.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    name.replace(QStringLiteral("&&"), QStringLiteral("&"));
    name.remove(QRegularExpression(QStringLiteral("(\\.\\.\\.|\u2026)$")));
    return name.trimmed().toLower();
}

// Every keyword of the index, and every part of a keyword written as "a, b".
QSet<QString> indexNames(const std::vector<help::SitemapEntry>& entries) {
    QSet<QString> names;
    for (const help::SitemapEntry& e : entries) {
        names.insert(e.name.trimmed().toLower());
        for (const QString& part : e.name.split(u','))
            names.insert(part.trimmed().toLower());
        names.unite(indexNames(e.children));
    }
    return names;
}

}  // namespace

TEST(HelpIndex, EveryMenuCommandOfTheMainWindowIsAKeyword) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));

    QFile index(QStringLiteral(VDV_SOURCE_DIR "/resources/help/keywords.hhk"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const QSet<QString> keywords = indexNames(help::parseSitemap(index.readAll()));
    ASSERT_FALSE(keywords.isEmpty());

    Session s;
    app::setProgramArguments({QStringLiteral("-db"), s.copy(QStringLiteral("newer-format.mdb"))});
    app::setStartupHooks({[] { return QString(); }, [](int) {}});
    app::Main();
    Session::waitForLoad();
    ASSERT_TRUE(frmMain::exists());

    QStringList commands;
    QStringList missing;
    const std::function<void(const QMenu&)> walk = [&](const QMenu& menu) {
        for (const QAction* action : menu.actions()) {
            if (action->isSeparator())
                continue;
            if (action->menu()) {
                walk(*action->menu());
                continue;
            }
            commands << action->text();
            if (!keywords.contains(commandName(action->text())))
                missing << menu.title() + QStringLiteral(" > ") + action->text();
        }
    };
    for (const QAction* top : frmMain::instance().menuBar()->actions())
        if (top->menu())
            walk(*top->menu());
    EXPECT_GE(commands.size(), 10) << commands.join(u'|').toStdString();
    EXPECT_TRUE(missing.isEmpty()) << "not in keywords.hhk: " << missing.join(u'\n').toStdString();
    app::stopListeningForActivation();
}
