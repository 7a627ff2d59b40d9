// Languages: the table of three-letter language codes and Windows language ids, the
// languages' display names, the user's default language, and the language modules
// ("JOLbrandingres_" + code + ".dll") that lie beside the program.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace localize {

inline constexpr std::int32_t kEnglishUnitedStates = 1033;
// The id Windows gives a locale that has no language id of its own
// (LOCALE_CUSTOM_UNSPECIFIED); the code table does not hold it.
inline constexpr std::int32_t kUnknownLanguageId = 0x1000;

// The code of a language id ("ENU" for 0); "ERROR" for an id not in the table.
QString getLanguageCode(std::int32_t languageId);
// The language id of a code, compared case-sensitively; 1033 for a code not in the table.
std::int32_t getLanguageID(const QString& code);

// The display name of a language id, e.g. "German (Germany)"; "(error)" when unknown.
QString getLanguageName(std::int32_t languageId);
QString getLanguageNameFromCode(const QString& code);

// The language id of a POSIX locale name ("de_CH.UTF-8", "fr_FR@euro"): the ids of the
// code table plus Korean (1042) and Chinese (1028 Taiwan, 2052 China). "C", "POSIX" and
// an empty name are English (United States); a language without a territory takes its
// main territory; any other locale gives kUnknownLanguageId.
std::int32_t languageIdOfLocaleName(const QString& localeName);
// The user's default language: the locale that LC_ALL, LC_MESSAGES or LANG names (the
// first one set), as the C library chooses the language of messages.
std::int32_t userDefaultLanguageId();
// The code of the user's default language, whatever language was chosen since.
QString getUserLanguageCode();

// The path of the file fileName in folder dir; on a file system that tells case apart, a
// file whose name differs only in case is taken too. Empty when there is none.
QString findFileIgnoringCase(const QString& dir, const QString& fileName);

// Language modules.
inline constexpr const char* kLanguageModulePrefix = "JOLbrandingres_";
QString languageModuleFileName(const QString& code);
// The path of the module of code in folder dir (findFileIgnoringCase).
QString findLanguageModule(const QString& dir, const QString& code);

// The translation table of the windows' texts that have no string id (Qt's compiled
// format, .qm), beside the program under the language's code like the module; it starts
// with the program's name, not the module's prefix, so that the scan for modules does not
// list it as a language.
inline constexpr const char* kTranslationPrefix = "VantorDiagnosticViewer_";
QString translationFileName(const QString& code);
// The codes of the modules in dir, in the order the file system lists its entries: for
// every file (not folder) whose name starts with the prefix in any capitalisation, the
// three characters after it as written; any extension. One empty code when none.
QStringList scanLanguageCodes(const QString& dir);

}  // namespace localize
