// app/localizeseam.cpp — the installed text source and font routine, and the built-in
// English texts of the ids the shell uses.
#include "app/localizeseam.h"

#include <utility>

namespace app {

namespace {

StringSource& stringSource() {
    static StringSource source;
    return source;
}

FormFontLocalizer& fontLocalizer() {
    static FormFontLocalizer localizer;
    return localizer;
}

QString builtInEnglish(int id) {
    switch (id) {
        case 1007:
            return QStringLiteral(" twice.");
        case 1022:
            return QStringLiteral("Command Line Argument Error");
        case 1035:
            return QStringLiteral("Please remove the duplicate arguments and try again.");
        case 1044:
            return QStringLiteral("The command line arguments specified are invalid.");
        case 1045:
            return QStringLiteral("This is where your status text will display...");
        case 1050:
            return QStringLiteral("You can not specify argument: ");
        case 1051:
            return QStringLiteral("Vantor Diagnostic Viewer");
        default:
            return QString();
    }
}

}  // namespace

void setStringSource(StringSource source) {
    stringSource() = std::move(source);
}

void setFormFontLocalizer(FormFontLocalizer localizer) {
    fontLocalizer() = std::move(localizer);
}

QString resString(int id) {
    return stringSource() ? stringSource()(id) : builtInEnglish(id);
}

void localizeFormFonts(QWidget& window) {
    if (fontLocalizer())
        fontLocalizer()(window);
}

}  // namespace app
