// help/helpbrowser.cpp — page and image loading from the compiled help file.
#include "help/helpbrowser.h"

#include <QDesktopServices>
#include <QTextDocument>

namespace help {

namespace {

const QString kScheme = QStringLiteral("chm");

QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

}  // namespace

HelpBrowser::HelpBrowser(QWidget* parent) : QTextBrowser(parent) {
    // Links are followed by followLink: QTextBrowser would hand our own chm: addresses to
    // the desktop as "external" ones.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &HelpBrowser::followLink);
}

void HelpBrowser::setHelpFile(std::shared_ptr<const ChmFile> file) {
    file_ = std::move(file);
    clearHistory();
}

QUrl HelpBrowser::topicUrl(const QString& objectPath) {
    QUrl url;
    url.setScheme(kScheme);
    url.setPath(ChmFile::objectPath(objectPath));
    return url;
}

QString HelpBrowser::objectPathOf(const QUrl& url) {
    if (url.scheme() != kScheme)
        return QString();
    return ChmFile::objectPath(url.path());
}

void HelpBrowser::followLink(const QUrl& link) {
    const QUrl target = link.isRelative() ? source().resolved(link) : link;
    if (target.scheme() == kScheme) {
        if (!target.path().isEmpty() && target.path() == source().path() && target.hasFragment()) {
            scrollToAnchor(target.fragment());
            return;
        }
        setSource(target, QTextDocument::HtmlResource);
        return;
    }
    const QString scheme = target.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("mailto"))
        QDesktopServices::openUrl(target);
}

QVariant HelpBrowser::loadResource(int type, const QUrl& name) {
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    const QString path = objectPathOf(url);
    std::optional<QByteArray> bytes;
    if (file_ && !path.isEmpty())
        bytes = file_->read(path);
    if (bytes)
        return *bytes;
    if (type == QTextDocument::HtmlResource) {
        return QStringLiteral(
                   "<html><body><h2>Topic not available</h2><p>The page %1 cannot "
                   "be read from this help file.</p></body></html>")
            .arg(escaped(path.isEmpty() ? name.toString() : path.mid(1)));
    }
    return QVariant();
}

}  // namespace help
