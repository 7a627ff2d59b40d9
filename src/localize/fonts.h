// The fonts of the current language: the font table (a GDI character set and a face name
// per language id) and the two routines that give a window's controls the table's font.
//
// Qt has no character sets; a control keeps the table's number in its dynamic property
// kCharsetProperty (the readers of a screen shot or a test see which row was applied), and
// the face decides the script: the table's face when this machine has it, else an
// installed family that covers the language's writing system (Noto Sans CJK on Debian,
// package fonts-noto-cjk). The default row, with its empty face, gives every control back
// the family it had before it was first localised.
#pragma once

#include <QString>

#include <cstdint>

class QObject;
class QWidget;

namespace localize {

// Windows GDI character-set numbers of the table.
inline constexpr std::int32_t kDefaultCharset = 1;
inline constexpr std::int32_t kShiftJisCharset = 128;
inline constexpr std::int32_t kHangulCharset = 129;
inline constexpr std::int32_t kGb2312Charset = 134;
inline constexpr std::int32_t kChineseBig5Charset = 136;

// The dynamic property in which a localised control carries its character set.
inline constexpr const char* kCharsetProperty = "fontCharset";

struct FontTableEntry {
    std::int32_t charset = kDefaultCharset;
    QString faceName;  // empty for the default row
};

// The row of a language id; an id not listed takes the default row (1, empty face).
FontTableEntry fontTableEntry(std::int32_t languageId);

// The family this machine draws the language's row with: the table's face when it is
// installed, else the best installed family for the language's script, else the face
// itself (the font matcher then does what it can). Empty for the default row.
QString fontFamilyFor(std::int32_t languageId);

// Gives one control the font of gCurrentLangID. An object that is no widget has no font
// and is passed over; every failure is ignored.
void localizeControlFont(QObject* control);

// localizeControlFont on the window and then on every control of it, in the window's
// control order, its menus included; the controls of other windows that it owns (its
// dialogs) are theirs. Failures are ignored.
void localizeFormFonts(QWidget& window);

// True for a window of the program (a main window, dialog or tool window), false for a
// control, a menu or a tool tip, which belong to the window they pop up from.
bool isFormWindow(const QWidget* widget);

}  // namespace localize
