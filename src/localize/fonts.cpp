// The font table and the font routines (see fonts.h).
#include "localize/fonts.h"

#include "localize/ignoringfailure.h"
#include "strings/languagestate.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <array>
#include <string_view>

namespace localize {

namespace {

// Where a control keeps the families it had before its first localisation, so that the
// default row (empty face) can give them back: a text box drawn in a fixed-pitch face
// stays fixed-pitch after a switch from Japanese to German.
constexpr const char* kDesignFamiliesProperty = "designFontFamilies";

struct FontRow {
    std::int32_t languageId;
    std::int32_t charset;
    std::u16string_view face;  // written as code points, independent of any code page
    QFontDatabase::WritingSystem script;
    QLatin1StringView regionTag;  // the region mark of the families made for the script
};

// Korean Gulim, Traditional Chinese PMingLiU, Japanese MS PGothic, Simplified Chinese SimSun.
const std::array<FontRow, 4> kFontTable{{
    {1042, kHangulCharset, u"\uAD74\uB9BC", QFontDatabase::Korean, QLatin1StringView("KR")},
    {1028, kChineseBig5Charset, u"\u65B0\u7D30\u660E\u9AD4", QFontDatabase::TraditionalChinese,
     QLatin1StringView("TC")},
    {1041, kShiftJisCharset, u"\uFF2D\uFF33\u0020\uFF30\u30B4\u30B7\u30C3\u30AF",
     QFontDatabase::Japanese, QLatin1StringView("JP")},
    {2052, kGb2312Charset, u"\u5B8B\u4F53", QFontDatabase::SimplifiedChinese,
     QLatin1StringView("SC")},
}};

const FontRow* rowOf(std::int32_t languageId) {
    for (const FontRow& row : kFontTable) {
        if (row.languageId == languageId)
            return &row;
    }
    return nullptr;
}

QString faceOf(const FontRow& row) {
    return QString::fromUtf16(row.face.data(), static_cast<qsizetype>(row.face.size()));
}

// Of the families that cover the script, the one made for its region, sans-serif and
// proportional (a caption's face); the first one listed when none is marked.
QString coveringFamily(const FontRow& row) {
    const QStringList families = QFontDatabase::families(row.script);
    QString best;
    int bestScore = -1;
    for (const QString& family : families) {
        if (QFontDatabase::isPrivateFamily(family))
            continue;
        const QStringList words = family.split(u' ', Qt::SkipEmptyParts);
        int score = 0;
        if (words.contains(row.regionTag))
            score += 4;
        if (words.contains(QLatin1StringView("Sans")))
            score += 2;
        if (!words.contains(QLatin1StringView("Mono")))
            score += 1;
        if (score > bestScore) {
            best = family;
            bestScore = score;
        }
    }
    return best;
}

void rememberDesignFamilies(QWidget& widget) {
    if (widget.property(kDesignFamiliesProperty).isValid())
        return;
    QStringList families = widget.font().families();
    if (families.isEmpty())
        families.append(widget.font().family());
    widget.setProperty(kDesignFamiliesProperty, families);
}

// The language's row as this machine draws it, worked out once for all the controls of a
// window: the font database is asked only once.
struct LanguageFont {
    std::int32_t charset = kDefaultCharset;
    QString family;  // empty: each control's own family
};

LanguageFont currentLanguageFont() {
    LanguageFont font;
    ignoringFailure([&] {
        font.charset = fontTableEntry(gCurrentLangID()).charset;
        font.family = fontFamilyFor(gCurrentLangID());
    });
    return font;
}

void applyFont(QWidget& widget, const LanguageFont& language) {
    ignoringFailure([&] { rememberDesignFamilies(widget); });
    ignoringFailure([&] { widget.setProperty(kCharsetProperty, language.charset); });
    ignoringFailure([&] {
        const QStringList families = language.family.isEmpty()
                                         ? widget.property(kDesignFamiliesProperty).toStringList()
                                         : QStringList{language.family};
        if (families.isEmpty() || widget.font().families() == families)
            return;
        QFont font = widget.font();
        font.setFamilies(families);
        widget.setFont(font);
    });
}

// The controls of window in its control order: its descendants, less those inside
// another window it owns.
QList<QWidget*> controlsOf(QWidget& window) {
    QList<QWidget*> controls;
    const QList<QWidget*> descendants = window.findChildren<QWidget*>();
    for (QWidget* child : descendants) {
        bool ownedByAnother = false;
        for (QWidget* w = child; w != nullptr && w != &window; w = w->parentWidget()) {
            if (isFormWindow(w)) {
                ownedByAnother = true;
                break;
            }
        }
        if (!ownedByAnother)
            controls.append(child);
    }
    return controls;
}

}  // namespace

FontTableEntry fontTableEntry(std::int32_t languageId) {
    if (const FontRow* row = rowOf(languageId))
        return {row->charset, faceOf(*row)};
    return {};
}

QString fontFamilyFor(std::int32_t languageId) {
    const FontRow* row = rowOf(languageId);
    if (row == nullptr)
        return {};
    const QString face = faceOf(*row);
    if (QFontDatabase::hasFamily(face))
        return face;
    const QString covering = coveringFamily(*row);
    return covering.isEmpty() ? face : covering;
}

bool isFormWindow(const QWidget* widget) {
    if (widget == nullptr || !widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop;
}

void localizeControlFont(QObject* control) {
    QWidget* widget = nullptr;
    ignoringFailure([&] { widget = qobject_cast<QWidget*>(control); });
    if (widget != nullptr)
        applyFont(*widget, currentLanguageFont());
}

void localizeFormFonts(QWidget& window) {
    QList<QWidget*> controls;
    ignoringFailure([&] { controls = controlsOf(window); });
    // Every control's own family is noted before the first one changes: a family set on
    // the window reaches its controls at once, and would be taken for theirs.
    ignoringFailure([&] { rememberDesignFamilies(window); });
    for (QWidget* control : controls)
        ignoringFailure([&] { rememberDesignFamilies(*control); });
    const LanguageFont language = currentLanguageFont();
    applyFont(window, language);
    for (QWidget* control : controls)
        applyFont(*control, language);
}

}  // namespace localize
