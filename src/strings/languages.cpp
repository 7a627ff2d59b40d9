// The language tables and the module scan.
#include "strings/languages.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace localize {

namespace {

struct Language {
    const char* code;  // null: a language id with no module code (its fonts still apply)
    std::int32_t id;
    QLocale::Language language;
    QLocale::Territory territory;
    const char* variant;  // added to the display name; null for none
    bool fromLocale;      // whether a locale name maps to this id
};

// clang-format off
constexpr Language kLanguages[] = {
    {"ENU", 1033, QLocale::English, QLocale::UnitedStates, nullptr, true},
    {"ENG", 2057, QLocale::English, QLocale::UnitedKingdom, nullptr, true},
    {"ENA", 3081, QLocale::English, QLocale::Australia, nullptr, true},
    {"ENC", 4105, QLocale::English, QLocale::Canada, nullptr, true},
    {"ENZ", 5129, QLocale::English, QLocale::NewZealand, nullptr, true},
    {"ENI", 6153, QLocale::English, QLocale::Ireland, nullptr, true},
    {"DEU", 1031, QLocale::German, QLocale::Germany, nullptr, true},
    {"DES", 2055, QLocale::German, QLocale::Switzerland, nullptr, true},
    {"DEA", 3079, QLocale::German, QLocale::Austria, nullptr, true},
    {"DEL", 4103, QLocale::German, QLocale::Luxembourg, nullptr, true},
    {"DEC", 5127, QLocale::German, QLocale::Liechtenstein, nullptr, true},
    // Spain has two ids that differ only in sort order; a locale means the modern one.
    {"ESP", 1034, QLocale::Spanish, QLocale::Spain, "Traditional Sort", false},
    {"ESM", 2058, QLocale::Spanish, QLocale::Mexico, nullptr, true},
    {"ESN", 3082, QLocale::Spanish, QLocale::Spain, nullptr, true},
    {"ESG", 4106, QLocale::Spanish, QLocale::Guatemala, nullptr, true},
    {"ESC", 5130, QLocale::Spanish, QLocale::CostaRica, nullptr, true},
    {"ESA", 6154, QLocale::Spanish, QLocale::Panama, nullptr, true},
    {"ESD", 7178, QLocale::Spanish, QLocale::DominicanRepublic, nullptr, true},
    {"ESV", 8202, QLocale::Spanish, QLocale::Venezuela, nullptr, true},
    {"ESO", 9226, QLocale::Spanish, QLocale::Colombia, nullptr, true},
    {"ESR", 10250, QLocale::Spanish, QLocale::Peru, nullptr, true},
    {"ESS", 11274, QLocale::Spanish, QLocale::Argentina, nullptr, true},
    {"ESH", 18442, QLocale::Spanish, QLocale::Honduras, nullptr, true},
    {"ESI", 19466, QLocale::Spanish, QLocale::Nicaragua, nullptr, true},
    {"ESU", 20490, QLocale::Spanish, QLocale::PuertoRico, nullptr, true},
    {"FRA", 1036, QLocale::French, QLocale::France, nullptr, true},
    {"FRB", 2060, QLocale::French, QLocale::Belgium, nullptr, true},
    {"FRC", 3084, QLocale::French, QLocale::Canada, nullptr, true},
    {"FRS", 4108, QLocale::French, QLocale::Switzerland, nullptr, true},
    {"FRL", 5132, QLocale::French, QLocale::Luxembourg, nullptr, true},
    {"ITA", 1040, QLocale::Italian, QLocale::Italy, nullptr, true},
    {"ITS", 2064, QLocale::Italian, QLocale::Switzerland, nullptr, true},
    {"JPN", 1041, QLocale::Japanese, QLocale::Japan, nullptr, true},
    {"NLD", 1043, QLocale::Dutch, QLocale::Netherlands, nullptr, true},
    {"NLB", 2067, QLocale::Dutch, QLocale::Belgium, nullptr, true},
    {"NOR", 1044, QLocale::NorwegianBokmal, QLocale::Norway, nullptr, true},
    {"NON", 2068, QLocale::NorwegianNynorsk, QLocale::Norway, nullptr, true},
    {"PTB", 1046, QLocale::Portuguese, QLocale::Brazil, nullptr, true},
    {"PTG", 2070, QLocale::Portuguese, QLocale::Portugal, nullptr, true},
    {nullptr, 1042, QLocale::Korean, QLocale::SouthKorea, nullptr, true},
    {nullptr, 1028, QLocale::Chinese, QLocale::Taiwan, nullptr, true},
    {nullptr, 2052, QLocale::Chinese, QLocale::China, nullptr, true},
};
// clang-format on

const Language* byId(std::int32_t id) {
    for (const Language& l : kLanguages) {
        if (l.id == id) {
            return &l;
        }
    }
    return nullptr;
}

}  // namespace

QString getLanguageCode(std::int32_t languageId) {
    if (languageId == 0) {
        return QStringLiteral("ENU");
    }
    const Language* l = byId(languageId);
    return l != nullptr && l->code != nullptr ? QString::fromLatin1(l->code)
                                              : QStringLiteral("ERROR");
}

std::int32_t getLanguageID(const QString& code) {
    for (const Language& l : kLanguages) {
        if (l.code != nullptr && code == QLatin1String(l.code)) {
            return l.id;
        }
    }
    return kEnglishUnitedStates;
}

QString getLanguageName(std::int32_t languageId) {
    const Language* l = byId(languageId);
    if (l == nullptr) {
        return QStringLiteral("(error)");
    }
    QString place = QLocale::territoryToString(l->territory);
    if (l->variant != nullptr) {
        place += QStringLiteral(", ") + QLatin1String(l->variant);
    }
    return QLocale::languageToString(l->language) + QStringLiteral(" (") + place + u')';
}

QString getLanguageNameFromCode(const QString& code) {
    return getLanguageName(getLanguageID(code));
}

std::int32_t languageIdOfLocaleName(const QString& localeName) {
    // language[_territory][.codeset][@modifier]
    QString name = localeName;
    name.truncate(name.indexOf(u'@') < 0 ? name.size() : name.indexOf(u'@'));
    name.truncate(name.indexOf(u'.') < 0 ? name.size() : name.indexOf(u'.'));
    if (name.isEmpty() || name == u"C" || name == u"POSIX") {
        return kEnglishUnitedStates;
    }
    const qsizetype sep = name.indexOf(u'_');
    const QString languageCode = sep < 0 ? name : name.left(sep);
    const QLocale::Language language = QLocale::codeToLanguage(languageCode);
    if (language == QLocale::AnyLanguage || language == QLocale::C) {
        return kUnknownLanguageId;
    }
    QLocale::Territory territory = QLocale::AnyTerritory;
    if (sep >= 0) {
        territory = QLocale::codeToTerritory(name.mid(sep + 1));
        if (territory == QLocale::AnyTerritory) {
            return kUnknownLanguageId;
        }
    } else {
        territory = QLocale(language).territory();  // the language's main territory
    }
    for (const Language& l : kLanguages) {
        if (l.fromLocale && l.language == language && l.territory == territory) {
            return l.id;
        }
    }
    return kUnknownLanguageId;
}

std::int32_t userDefaultLanguageId() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty()) {
            return languageIdOfLocaleName(value);
        }
    }
    return kEnglishUnitedStates;
}

QString getUserLanguageCode() {
    return getLanguageCode(userDefaultLanguageId());
}

QString languageModuleFileName(const QString& code) {
    return QLatin1String(kLanguageModulePrefix) + code + QStringLiteral(".dll");
}

QString translationFileName(const QString& code) {
    return QLatin1String(kTranslationPrefix) + code + QStringLiteral(".qm");
}

QString findLanguageModule(const QString& dir, const QString& code) {
    return findFileIgnoringCase(dir, languageModuleFileName(code));
}

QString findFileIgnoringCase(const QString& dir, const QString& wanted) {
    const QFileInfo exact(QDir(dir).filePath(wanted));
    if (exact.isFile()) {
        return exact.filePath();
    }
    const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& f : files) {
        if (f.fileName().compare(wanted, Qt::CaseInsensitive) == 0) {
            return f.filePath();
        }
    }
    return {};
}

QStringList scanLanguageCodes(const QString& dir) {
    const QString prefix = QLatin1String(kLanguageModulePrefix);
    QStringList codes;
    const QStringList files =
        QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString& name : files) {
        if (name.left(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0) {
            codes.append(name.mid(prefix.size(), 3));
        }
    }
    if (codes.isEmpty()) {
        codes.append(QString());
    }
    return codes;
}

}  // namespace localize
