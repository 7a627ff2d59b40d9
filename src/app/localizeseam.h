// app/localizeseam.h — where the status window's load handler takes the font
// localisation from. The font table and its routines belong to the localisation module;
// until that module offers them, the start-up (or a test) installs the routine here and
// the window keeps its built fonts when none is installed.
#pragma once

#include <functional>

class QWidget;

namespace app {

// Gives every control of a window the font the current language needs.
using FormFontLocalizer = std::function<void(QWidget& window)>;

// An empty function removes the installed routine.
void setFormFontLocalizer(FormFontLocalizer localizer);

// Applies the installed font localisation to the window; nothing when none is installed.
void localizeFormFonts(QWidget& window);

}  // namespace app
