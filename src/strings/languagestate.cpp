// The language state and the lookups over it.
#include "strings/languagestate.h"

#include "applog/classlog.h"
#include "applog/procedure.h"
#include "platform/debugoutput.h"
#include "run/run.h"
#include "strings/languages.h"
#include "strings/strings.h"
#include "strings/translationtable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTranslator>

#include <exception>
#include <limits>

namespace localize {

std::int32_t& gCurrentLangID() {
    static const run::Slot<std::int32_t> id;
    return id.get();
}

std::unique_ptr<const platform::PeStringTable>& gLangModule() {
    static const run::Slot<std::unique_ptr<const platform::PeStringTable>> module;
    return module.get();
}

QStringList& gLanguages() {
    static const run::Slot<QStringList> languages;
    return languages.get();
}

namespace {

constexpr const char* kProcedure = "[modLanguage]InitalizeLanguages";

// The translation table installed for the windows' tr() texts; none for English. The
// translator reads the table's bytes in place, so they live as long as it (and go after
// it: members go in the reverse order).
struct InstalledTranslation {
    QByteArray table;
    std::unique_ptr<QTranslator> translator;
};

InstalledTranslation& gTranslation() {
    static const run::Slot<InstalledTranslation> translation;
    return translation.get();
}

// More than any table of ours could hold: a bigger file is not read into memory.
constexpr qint64 kMaxTranslationTableBytes = 16 * 1024 * 1024;

LanguageHooks& hooks() {
    static const run::Slot<LanguageHooks> h;
    return h.get();
}

void showMessage(const QString& text) {
    if (hooks().showMessage) {
        hooks().showMessage(text);
    } else {
        platform::debugOutput(text);
    }
}

QString programDir() {
    if (!hooks().programDir.isEmpty()) {
        return hooks().programDir;
    }
    if (QCoreApplication::instance() != nullptr) {
        return QCoreApplication::applicationDirPath();
    }
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

// Runs one step of InitalizeLanguages; a failure is shown and the next step runs.
template <class Body>
void step(Body&& body) {
    try {
        body();
    } catch (...) {
        showMessage(QStringLiteral("Error in InitalizeLanguages: ") +
                    applog::failureOf(std::current_exception()).description);
    }
}

}  // namespace

void setLanguageHooks(LanguageHooks h) {
    hooks() = std::move(h);
}

QString myLoadResString(std::int32_t id) {
    if (auto text = lookupString(gLangModule().get(), id)) {
        return *text;
    }
    showMessage(QStringLiteral("error in myLoadResString: ") + resourceNotFoundDescription(id));
    return {};
}

void InitalizeLanguages() {
    step([] {
        if (gCurrentLangID() == 0) {
            gCurrentLangID() = hooks().userDefaultLanguage ? hooks().userDefaultLanguage()
                                                           : userDefaultLanguageId();
        }
    });
    step([] { gLangModule().reset(); });
    QString code;
    step([&] { code = getLanguageCode(gCurrentLangID()); });
    step([&] {
        // A missing or unreadable module is no failure: the texts are English.
        const QString path = findLanguageModule(programDir(), code);
        if (path.isEmpty()) {
            return;
        }
        const auto language =
            gCurrentLangID() > 0 && gCurrentLangID() <= std::numeric_limits<std::uint16_t>::max()
                ? static_cast<std::uint16_t>(gCurrentLangID())
                : std::uint16_t{0};
        auto table = std::make_unique<platform::PeStringTable>(
            platform::PeStringTable::load(path, language));
        if (table->ok()) {
            gLangModule() = std::move(table);
            return;
        }
        // A file of the module's name that is damaged, or no module at all, must not take
        // the program down: the texts stay English, and the log says why, so that support
        // can tell a broken installation from a missing language.
        applog::gLog().log(QStringLiteral("Language module %1 cannot be used, the texts stay "
                                          "English: %2")
                               .arg(QDir::toNativeSeparators(path), table->error()),
                           applog::kWarning, QString::fromLatin1(kProcedure));
    });
    step([&] {
        // The windows' texts that have no string id follow the module: in its language
        // when it was loaded, else the English they are written in. Removing and
        // installing a table sends every window a LanguageChange.
        gTranslation().translator.reset();  // before the bytes it reads
        gTranslation() = {};
        if (!gLangModule() || QCoreApplication::instance() == nullptr) {
            return;
        }
        const QString path = findFileIgnoringCase(programDir(), translationFileName(code));
        if (path.isEmpty()) {
            return;
        }
        // Checked before Qt reads it: a damaged table must not take the program down. The
        // texts then stay English, and the log says why.
        InstalledTranslation loaded;
        QString why;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            why = file.errorString();
        } else if (file.size() > kMaxTranslationTableBytes) {
            why = QStringLiteral("it is too big");
        } else {
            loaded.table = file.readAll();
            loaded.translator = std::make_unique<QTranslator>();
            if (translationTableIsSound(loaded.table, &why) &&
                !loaded.translator->load(
                    reinterpret_cast<const uchar*>(loaded.table.constData()),
                    static_cast<int>(loaded.table.size()))) {
                why = QStringLiteral("not a translation table");
            }
        }
        if (!why.isEmpty()) {
            applog::gLog().log(QStringLiteral("Translation table %1 cannot be used, the texts "
                                              "without a string id stay English: %2")
                                   .arg(QDir::toNativeSeparators(path), why),
                               applog::kWarning, QString::fromLatin1(kProcedure));
            return;
        }
        QCoreApplication::installTranslator(loaded.translator.get());
        gTranslation() = std::move(loaded);
    });
    step([] { gLanguages() = scanLanguageCodes(programDir()); });
    step([] {
        if (hooks().reapplyFonts) {
            hooks().reapplyFonts();
        }
    });
}

}  // namespace localize
