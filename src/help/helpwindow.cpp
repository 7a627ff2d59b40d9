// help/helpwindow.cpp — layout and navigation of the help window.
#include "help/helpwindow.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace help {

namespace {

constexpr int kTopicRole = Qt::UserRole;

}  // namespace

HelpWindow::HelpWindow(QWidget* owner) : QMainWindow(owner, Qt::Window) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Help"));

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    navigation_ = new QTabWidget(splitter);
    contents_ = new QTreeWidget;
    contents_->setHeaderHidden(true);
    contents_->setColumnCount(1);
    contents_->header()->setStretchLastSection(true);
    navigation_->addTab(contents_, QString());
    auto* indexPage = new QWidget;
    auto* indexLayout = new QVBoxLayout(indexPage);
    indexLayout->setContentsMargins(0, 0, 0, 0);
    indexFilter_ = new QLineEdit(indexPage);
    index_ = new QListWidget(indexPage);
    indexLayout->addWidget(indexFilter_);
    indexLayout->addWidget(index_);
    navigation_->addTab(indexPage, QString());
    browser_ = new HelpBrowser(splitter);
    splitter->addWidget(navigation_);
    splitter->addWidget(browser_);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 640});
    setCentralWidget(splitter);

    toolbar_ = addToolBar(QString());
    QToolBar* toolbar = toolbar_;
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    back_ = toolbar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QString());
    forward_ = toolbar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QString());
    retranslate();
    back_->setShortcut(QKeySequence::Back);
    forward_->setShortcut(QKeySequence::Forward);
    back_->setEnabled(false);
    forward_->setEnabled(false);
    // Esc and Ctrl+W close the window, as they close a viewer's other windows.
    close_ = new QAction(tr("Close"), this);  // its text again at a language switch
    close_->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
    close_->setShortcutContext(Qt::WindowShortcut);
    addAction(close_);
    connect(close_, &QAction::triggered, this, &QWidget::close);
    connect(back_, &QAction::triggered, browser_, &QTextBrowser::backward);
    connect(forward_, &QAction::triggered, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::sourceChanged, this, &HelpWindow::topicChanged);
    connect(contents_, &QTreeWidget::itemClicked, this, &HelpWindow::contentsClicked);
    connect(contents_, &QTreeWidget::itemActivated, this, &HelpWindow::contentsClicked);
    connect(indexFilter_, &QLineEdit::textEdited, this, &HelpWindow::findKeyword);
    connect(indexFilter_, &QLineEdit::returnPressed, this,
            [this] { indexChosen(index_->currentItem()); });
    connect(index_, &QListWidget::itemClicked, this, &HelpWindow::indexChosen);
    connect(index_, &QListWidget::itemActivated, this, &HelpWindow::indexChosen);

    resize(920, 660);
}

bool HelpWindow::openFile(const QString& path, QString* error) {
    auto file = std::make_shared<ChmFile>();
    if (!file->open(path, error))
        return false;
    file_ = std::move(file);
    errorText_.clear();
    browser_->setHelpFile(file_);
    browser_->clear();
    contents_->clear();
    index_->clear();
    indexFilter_->clear();
    itemOfTopic_.clear();
    firstContentsTopic_.clear();

    const ChmSystemInfo& system = file_->systemInfo();
    const QString title = system.title.trimmed();
    setWindowTitle(title.isEmpty() ? QFileInfo(path).fileName() : title);

    QString contentsFile = system.contentsFile;
    if (contentsFile.isEmpty() && file_->contains(QStringLiteral("/toc.hhc")))
        contentsFile = QStringLiteral("/toc.hhc");
    if (!contentsFile.isEmpty()) {
        if (const std::optional<QByteArray> sitemap = file_->read(contentsFile))
            fillContents(parseSitemap(*sitemap), nullptr);
    }
    if (!system.indexFile.isEmpty()) {
        if (const std::optional<QByteArray> keywords = file_->read(system.indexFile))
            fillIndex(parseSitemap(*keywords), QString());
    }
    // Only what the file has: no empty tab, and no empty pane at all.
    navigation_->setTabVisible(0, contents_->topLevelItemCount() > 0);
    navigation_->setTabVisible(1, index_->count() > 0);
    navigation_->setVisible(contents_->topLevelItemCount() > 0 || index_->count() > 0);
    return true;
}

void HelpWindow::showUnreadableFile(const QString& path, const QString& reason) {
    file_.reset();
    browser_->setHelpFile(nullptr);
    contents_->clear();
    index_->clear();
    indexFilter_->clear();
    itemOfTopic_.clear();
    firstContentsTopic_.clear();
    navigation_->setVisible(false);
    setWindowTitle(tr("Help"));
    // The full path: a missing file is then found where the program looked for it.
    showError(tr("The help file %1 cannot be shown: %2.")
                  .arg(QDir::toNativeSeparators(path), reason));
}

void HelpWindow::fillIndex(const std::vector<SitemapEntry>& entries, const QString& parent) {
    for (const SitemapEntry& entry : entries) {
        // A sub-keyword is shown with its keyword: "Export, tab-separated".
        const QString name =
            parent.isEmpty() ? entry.name : parent + QStringLiteral(", ") + entry.name;
        const QString topic = ChmFile::objectPath(entry.local.section(QLatin1Char('#'), 0, 0));
        if (!name.isEmpty()) {
            auto* item = new QListWidgetItem(name, index_);
            item->setData(kTopicRole, topic);
        }
        fillIndex(entry.children, name);
    }
}

void HelpWindow::findKeyword(const QString& text) {
    for (int row = 0; row < index_->count(); ++row) {
        QListWidgetItem* item = index_->item(row);
        if (item->text().startsWith(text, Qt::CaseInsensitive)) {
            index_->setCurrentItem(item);
            index_->scrollToItem(item, QAbstractItemView::PositionAtTop);
            return;
        }
    }
}

void HelpWindow::indexChosen(QListWidgetItem* item) {
    if (!item)
        return;
    const QString topic = item->data(kTopicRole).toString();
    if (!topic.isEmpty())
        showTopic(topic);
}

void HelpWindow::fillContents(const std::vector<SitemapEntry>& entries, QTreeWidgetItem* parent) {
    for (const SitemapEntry& entry : entries) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(contents_);
        item->setText(0, entry.name.isEmpty() ? entry.local : entry.name);
        // A contents entry names its page relative to the root of the file.
        const QString topic = ChmFile::objectPath(entry.local.section(QLatin1Char('#'), 0, 0));
        if (!topic.isEmpty()) {
            item->setData(0, kTopicRole, topic);
            if (!itemOfTopic_.contains(topic))
                itemOfTopic_.insert(topic, item);
            if (firstContentsTopic_.isEmpty() && file_->contains(topic))
                firstContentsTopic_ = topic;
        }
        fillContents(entry.children, item);
    }
}

QString HelpWindow::defaultTopic() const {
    if (!file_)
        return QString();
    const QString named = file_->systemInfo().defaultTopic;
    if (!named.isEmpty())
        return named;
    if (!firstContentsTopic_.isEmpty())
        return firstContentsTopic_;
    for (const QString& index : {QStringLiteral("/index.htm"), QStringLiteral("/index.html")}) {
        if (file_->contains(index))
            return index;
    }
    return QString();
}

void HelpWindow::showDefaultTopic() {
    if (!file_)
        return;
    const QString topic = defaultTopic();
    if (topic.isEmpty()) {
        showError(tr("The help file %1 has no page to show.")
                      .arg(QFileInfo(file_->path()).fileName()));
        return;
    }
    showTopic(topic);
}

void HelpWindow::showContext(std::int32_t contextId) {
    if (!file_)
        return;
    const auto found = file_->contextMap().find(contextId);
    if (found == file_->contextMap().end()) {
        showDefaultTopic();
        return;
    }
    showTopic(found->second);
}

bool HelpWindow::showTopic(const QString& objectPath) {
    if (!file_)
        return false;
    if (!file_->damage().isEmpty()) {
        showError(tr("The help file %1 is damaged: %2.")
                      .arg(QFileInfo(file_->path()).fileName(), file_->damage()));
        return false;
    }
    const QString path = ChmFile::objectPath(objectPath);
    const std::optional<QByteArray> page = file_->read(path);
    if (!page || page->isEmpty()) {
        showError(tr("The help file %1 is damaged: its page %2 cannot be read.")
                      .arg(QFileInfo(file_->path()).fileName(), path.mid(1)));
        return false;
    }
    errorText_.clear();
    browser_->setSource(HelpBrowser::topicUrl(path), QTextDocument::HtmlResource);
    return true;
}

QString HelpWindow::currentTopic() const {
    if (!errorText_.isEmpty())
        return QString();
    return HelpBrowser::objectPathOf(browser_->source());
}

// The window's own words in the program's language (the pages stay those of the file).
void HelpWindow::retranslate() {
    navigation_->setTabText(0, tr("Contents"));
    navigation_->setTabText(1, tr("Index"));
    indexFilter_->setPlaceholderText(tr("Type a keyword"));
    toolbar_->setWindowTitle(tr("Navigation"));
    back_->setText(tr("Back"));
    forward_->setText(tr("Forward"));
    if (close_)
        close_->setText(tr("Close"));
}

void HelpWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QMainWindow::changeEvent(event);
}

void HelpWindow::showError(const QString& text) {
    errorText_ = text;
    browser_->setHtml(QStringLiteral("<html><body><h2>%1</h2><p>%2</p></body></html>")
                          .arg(tr("Help cannot be shown").toHtmlEscaped(), text.toHtmlEscaped()));
}

void HelpWindow::topicChanged(const QUrl& url) {
    errorText_.clear();
    QTreeWidgetItem* item = itemOfTopic_.value(HelpBrowser::objectPathOf(url));
    if (!item)
        return;
    const QSignalBlocker quiet(contents_);
    contents_->setCurrentItem(item);
    contents_->scrollToItem(item);
}

void HelpWindow::contentsClicked(QTreeWidgetItem* item) {
    if (!item)
        return;
    const QString topic = item->data(0, kTopicRole).toString();
    if (!topic.isEmpty() && topic != currentTopic())
        showTopic(topic);
}

}  // namespace help
