// fuzz_chm.cpp — a compiled help file from outside: every input is written to a file of the
// process's own (chmlib reads files, not memory), checked and opened as the help window
// opens it, and everything the window would read from it is read: the settings, the
// contents and keyword index with their entries' pages, the default topic and the pages
// of the context map. A file that is refused or damaged is the expected answer; a crash,
// a hang or a runaway allocation is a finding. The file is removed after each input (the
// reader reopens it by name after a failed read, so it must stay until then): a run, and
// each process of a forked run, leaves nothing in the temporary folder.
#include "help/chmfile.h"
#include "help/sitemap.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <unistd.h>
#include <cstddef>
#include <cstdint>

namespace {

QString inputPath() {
    static const QString path = QDir::tempPath() + QStringLiteral("/vdv-fuzz-chm-") +
                                QString::number(::getpid()) + QStringLiteral(".chm");
    return path;
}

// The pages the entries name, as the window would show them when clicked.
size_t readPages(const help::ChmFile& chm, const std::vector<help::SitemapEntry>& entries,
                 int& budget) {
    size_t bytes = 0;
    for (const help::SitemapEntry& entry : entries) {
        if (budget-- <= 0)
            return bytes;
        if (const auto page = chm.read(entry.local.section(QLatin1Char('#'), 0, 0)))
            bytes += static_cast<size_t>(page->size());
        bytes += readPages(chm, entry.children, budget);
    }
    return bytes;
}

}  // namespace

// Removes the input's file when the input is done with, whichever way it returns.
struct RemovedAtEnd {
    ~RemovedAtEnd() { QFile::remove(inputPath()); }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const RemovedAtEnd removed;
    {
        QFile file(inputPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    help::ChmFile chm;
    QString error;
    if (!chm.open(inputPath(), &error))
        return 0;
    int budget = 64;
    size_t bytes = 0;
    for (const QString& sitemap : {chm.systemInfo().contentsFile, chm.systemInfo().indexFile}) {
        if (const auto text = chm.read(sitemap))
            bytes += readPages(chm, help::parseSitemap(*text), budget);
    }
    for (const QString& name : {chm.systemInfo().defaultTopic, QStringLiteral("/index.htm"),
                                QStringLiteral("/#STRINGS"), QStringLiteral("/#TOPICS")}) {
        if (const auto page = chm.read(name))
            bytes += static_cast<size_t>(page->size());
    }
    for (const auto& [context, topic] : chm.contextMap()) {
        if (budget-- <= 0)
            break;
        bytes += chm.contains(topic) ? 1u : 0u;
    }
    return bytes == SIZE_MAX ? 1 : 0;
}
