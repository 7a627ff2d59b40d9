// help/helpwindow.h — the help window: the table of contents of a compiled help file as a
// tree beside its pages, its keyword index on a second tab, with Back and Forward. It opens at the
// file's default topic or at the topic of a context number. Esc and Ctrl+W close it. A file that turns out to be damaged
// shows what is wrong in the page area instead of a topic.
#pragma once

#include "help/chmfile.h"
#include "help/helpbrowser.h"
#include "help/sitemap.h"

#include <QHash>
#include <QMainWindow>

#include <cstdint>
#include <memory>

class QAction;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace help {

class HelpWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit HelpWindow(QWidget* owner = nullptr);

    // Shows the file at `path`: its title, contents and no topic yet. False, with the
    // reason in *error, when the file cannot be read as a compiled help file at all; the
    // window then keeps what it showed.
    bool openFile(const QString& path, QString* error = nullptr);
    // Shows, in place of any file, that the help file at `path` cannot be shown and why
    // (`reason`, as openFile gives it).
    void showUnreadableFile(const QString& path, const QString& reason);

    // The default topic: the one the file names, else the first entry of the contents
    // whose page is stored, else index.htm or index.html.
    void showDefaultTopic();
    // The topic the file's context map gives `contextId`; the default topic when the file
    // has no map or the number is not in it.
    void showContext(std::int32_t contextId);
    // A topic by its object path ("/find.htm"); false, with the error shown in the page
    // area, when the page cannot be read.
    bool showTopic(const QString& objectPath);

    // The object path of the page shown, empty when none (nothing open, or an error).
    QString currentTopic() const;
    // The problem shown in the page area, empty while a topic is shown.
    const QString& errorText() const { return errorText_; }
    QString defaultTopic() const;

    HelpBrowser* browser() const { return browser_; }
    QTreeWidget* contentsTree() const { return contents_; }
    QListWidget* indexList() const { return index_; }
    QLineEdit* indexFilter() const { return indexFilter_; }
    QAction* backAction() const { return back_; }
    QAction* forwardAction() const { return forward_; }
    // Close (Esc, Ctrl+W).
    QAction* closeAction() const { return close_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void retranslate();
    void fillContents(const std::vector<SitemapEntry>& entries, QTreeWidgetItem* parent);
    void fillIndex(const std::vector<SitemapEntry>& entries, const QString& parent);
    // Typing in the index's box selects the first keyword that starts with the text.
    void findKeyword(const QString& text);
    void indexChosen(QListWidgetItem* item);
    void showError(const QString& text);
    void topicChanged(const QUrl& url);
    void contentsClicked(QTreeWidgetItem* item);

    std::shared_ptr<ChmFile> file_;
    HelpBrowser* browser_ = nullptr;
    QTabWidget* navigation_ = nullptr;
    QTreeWidget* contents_ = nullptr;
    QListWidget* index_ = nullptr;
    QLineEdit* indexFilter_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QAction* back_ = nullptr;
    QAction* forward_ = nullptr;
    QAction* close_ = nullptr;
    QString errorText_;
    QString firstContentsTopic_;
    QHash<QString, QTreeWidgetItem*> itemOfTopic_;  // for following the page in the tree
};

}  // namespace help
