// The program's language state and its string lookup: the language in use, its loaded
// language module, the languages found beside the program, and myLoadResString, through
// which every text the user sees is looked up.
//
// What belongs to the windows comes in through LanguageHooks: the message box that shows
// a failure, and the font routine that InitalizeLanguages runs on every loaded window.
#pragma once

#include "platform/peresources.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace localize {

// The language in use; 0 until the first InitalizeLanguages sets the user's default.
std::int32_t& gCurrentLangID();
// The string table of the current language's module; null when there is none (no file,
// or a file that is not a readable module), which means English.
std::unique_ptr<const platform::PeStringTable>& gLangModule();
// The codes of the modules beside the program, in file-system order; one empty code when
// there is none.
QStringList& gLanguages();

struct LanguageHooks {
    QString programDir;  // where the modules lie; empty: the executable's folder
    std::function<std::int32_t()> userDefaultLanguage;  // empty: userDefaultLanguageId
    // Shows a failure in a message box with an OK button and the program's title; empty:
    // the text goes to the debugger output.
    std::function<void(const QString& text)> showMessage;
    // Applies the current language's fonts to every loaded window.
    std::function<void()> reapplyFonts;
};
// Replaces the hooks (the start-up installs the windows' ones; tests their own).
void setLanguageHooks(LanguageHooks hooks);

// The text of string id in the current language; English when the module lacks it. When
// the built-in table lacks it too, the message "error in myLoadResString: " and the
// failure's description is shown and the text is empty.
QString myLoadResString(std::int32_t id);

// Sets gCurrentLangID to the user's default on the first call, loads the module of the
// current language (releasing the previous one) with the translation table of the
// windows' other texts (VantorDiagnosticViewer_CODE.qm, only with the module), rescans
// gLanguages and reapplies the fonts. A failure shows "Error in InitalizeLanguages: " and its description, and the
// next step runs. A module file of the language that is damaged or not a module at all
// gives English texts and a warning in the log (no message box: it is no failure of the
// user's).
void InitalizeLanguages();

}  // namespace localize
