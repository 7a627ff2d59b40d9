// app/localizeseam.h — where the shell's windows and messages take their localised texts
// and fonts from. The language lookup and the font table are the localisation module's;
// until they are wired in, the texts are the built-in English ones of the ids the shell
// uses and the fonts stay as built. The program's start-up (or a test) installs the real
// routines here.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace app {

// The text of string id in the current language.
using StringSource = std::function<QString(int id)>;
// Gives every control of a window the font the current language needs.
using FormFontLocalizer = std::function<void(QWidget& window)>;

// An empty function restores the built-in behaviour.
void setStringSource(StringSource source);
void setFormFontLocalizer(FormFontLocalizer localizer);

// The text of id from the installed source, else the built-in English text (empty for an
// id the shell does not use).
QString resString(int id);
// Applies the installed font localisation to the window; nothing when none is installed.
void localizeFormFonts(QWidget& window);

}  // namespace app
