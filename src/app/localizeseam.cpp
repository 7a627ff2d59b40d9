// app/localizeseam.cpp — the installed font localisation routine.
#include "app/localizeseam.h"
#include "run/run.h"

#include <utility>

namespace app {

namespace {

FormFontLocalizer& fontLocalizer() {
    static const run::Slot<FormFontLocalizer> localizer;
    return localizer.get();
}

}  // namespace

void setFormFontLocalizer(FormFontLocalizer localizer) {
    fontLocalizer() = std::move(localizer);
}

void localizeFormFonts(QWidget& window) {
    if (fontLocalizer())
        fontLocalizer()(window);
}

}  // namespace app
