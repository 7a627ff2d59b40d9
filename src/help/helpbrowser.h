// help/helpbrowser.h — the page view of the help window: a QTextBrowser whose pages,
// style sheets and images come out of the open compiled help file. Topics are addressed as
// chm:///path/in/file.htm, so that relative links and image names resolve the way they do
// between the files of the help project.
#pragma once

#include "help/chmfile.h"

#include <QTextBrowser>
#include <QUrl>

#include <memory>

namespace help {

class HelpBrowser : public QTextBrowser {
    Q_OBJECT
  public:
    explicit HelpBrowser(QWidget* parent = nullptr);

    void setHelpFile(std::shared_ptr<const ChmFile> file);
    const std::shared_ptr<const ChmFile>& helpFile() const { return file_; }

    // The address of a stored object, e.g. chm:///find.htm for "/find.htm".
    static QUrl topicUrl(const QString& objectPath);
    // The object path an address names ("/find.htm"), empty when it is not ours.
    static QString objectPathOf(const QUrl& url);

    // Pages, style sheets and images from the help file, names resolved against the page
    // shown. Nothing is read from outside the file: other addresses give no resource, and
    // a topic that cannot be read gives a short page that says so.
    QVariant loadResource(int type, const QUrl& name) override;

  private:
    // A click on a link: topics of the file open here, web and mail addresses in the
    // desktop's programs, anything else is ignored.
    void followLink(const QUrl& link);

    std::shared_ptr<const ChmFile> file_;
};

}  // namespace help
