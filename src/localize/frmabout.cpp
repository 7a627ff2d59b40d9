// The about window and the language switch (see frmabout.h).
#include "localize/frmabout.h"

#include "applog/procedure.h"
#include "localize/fonts.h"
#include "localize/formregistry.h"
#include "localize/ignoringfailure.h"
#include "strings/languages.h"
#include "strings/languagestate.h"
#include "run/run.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>
#include <utility>

namespace localize {

namespace {

const QString kProductName = QStringLiteral("Vantor Diagnostic Viewer");

frmAbout::MessageBox& messageBox() {
    static const run::Slot<frmAbout::MessageBox> box;
    return box.get();
}

void showMessage(QWidget* parent, const QString& text) {
    if (messageBox()) {
        messageBox()(parent, text);
        return;
    }
    QMessageBox::information(parent, kProductName, text, QMessageBox::Ok);
}

// The images are compiled into the library; one that cannot be read is a load failure.
QPixmap logo(const QString& path) {
    QPixmap pixmap(path);
    if (pixmap.isNull())
        throw std::runtime_error(
            QStringLiteral("The image %1 cannot be read").arg(path).toStdString());
    return pixmap;
}

// The numeric value of a menu item's tag: leading blanks ignored, rounded to a 32-bit
// integer as the run time rounds (half to even).
std::int32_t languageIdOfTag(const QString& tag) {
    bool ok = false;
    const double value = tag.trimmed().toDouble(&ok);
    if (!ok)
        throw std::invalid_argument("Type mismatch");
    const double rounded = std::nearbyint(value);
    if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
          rounded <= std::numeric_limits<std::int32_t>::max()))
        throw std::out_of_range("Overflow");
    return static_cast<std::int32_t>(rounded);
}

QPointer<frmAbout>& theWindow() {
    static const run::Slot<QPointer<frmAbout>> window;
    return window.get();
}

QLabel* plainLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    // Texts from a language module are never read as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

QString versionText(const QString& version) {
    const QStringList parts = version.trimmed().split(u'.');
    const auto number = [&](qsizetype i) {
        bool ok = false;
        const qulonglong n = i < parts.size() ? parts[i].trimmed().toULongLong(&ok) : 0;
        return ok ? QString::number(n) : QStringLiteral("0");
    };
    return u' ' + number(0) + u'.' + number(1) + QStringLiteral(" Build ") + number(2);
}

QString programVersion() {
    const QString version = QCoreApplication::instance() != nullptr
                                ? QCoreApplication::applicationVersion()
                                : QString();
    return version.isEmpty() ? QStringLiteral(VDV_VERSION_TEXT) : version;
}

frmAbout& frmAbout::instance(QWidget* owner) {
    if (theWindow().isNull())
        theWindow() = new frmAbout(owner);
    return *theWindow();
}

bool frmAbout::exists() {
    return !theWindow().isNull();
}

void frmAbout::showAbout(QWidget* owner) {
    frmAbout& window = instance(owner);
    window.exec();
}

void frmAbout::setMessageBox(MessageBox box) {
    messageBox() = std::move(box);
}

frmAbout::frmAbout(QWidget* owner)
    : QDialog(owner),
      picKorvellLogo(plainLabel(this, "picKorvellLogo")),
      picVantorLogo(plainLabel(this, "picVantorLogo")),
      lblVersionTitle(plainLabel(this, "lblVersionTitle")),
      lblVersion(plainLabel(this, "lblVersion")),
      lblKorvellAddress1(plainLabel(this, "lblKorvellAddress1")),
      lblKorvellAddress2(plainLabel(this, "lblKorvellAddress2")),
      lblKorvellAddress3(plainLabel(this, "lblKorvellAddress3")),
      lblTrademark(plainLabel(this, "lblTrademark")),
      lblDisclaimer(plainLabel(this, "lblDisclaimer")),
      lblChangeLanguage(plainLabel(this, "lblChangeLanguage")),
      cmdOK(new QPushButton(this)),
      mnuSelectLanguage(new QMenu(this)) {
    setObjectName(QStringLiteral("frmAbout"));
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    mnuSelectLanguage->setObjectName(QStringLiteral("mnuSelectLanguage"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    lblTrademark->setWordWrap(true);
    lblDisclaimer->setWordWrap(true);
    // The address lines too: in some languages they are wider than the window may grow.
    for (QLabel* line : {lblKorvellAddress1, lblKorvellAddress2, lblKorvellAddress3})
        line->setWordWrap(true);
    // The link: underlined in the link colour, a hand over it; a click opens the menu.
    QFont linkFont = lblChangeLanguage->font();
    linkFont.setUnderline(true);
    lblChangeLanguage->setFont(linkFont);
    QPalette linkPalette = lblChangeLanguage->palette();
    linkPalette.setColor(QPalette::WindowText, linkPalette.color(QPalette::Link));
    lblChangeLanguage->setPalette(linkPalette);
    lblChangeLanguage->setCursor(Qt::PointingHandCursor);
    lblChangeLanguage->installEventFilter(this);
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });

    // Item 0 of the language list is part of the design; the load adds the others.
    addLanguageItem();

    auto* versionRow = new QHBoxLayout;
    versionRow->addWidget(lblVersionTitle);
    versionRow->addWidget(lblVersion);
    versionRow->addStretch();
    auto* textColumn = new QVBoxLayout;
    textColumn->addWidget(picVantorLogo);
    textColumn->addLayout(versionRow);
    textColumn->addSpacing(8);
    textColumn->addWidget(lblKorvellAddress1);
    textColumn->addWidget(lblKorvellAddress2);
    textColumn->addWidget(lblKorvellAddress3);
    textColumn->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(picKorvellLogo, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(textColumn, 1);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* notices = new QHBoxLayout;
    notices->addWidget(lblTrademark, 1, Qt::AlignTop);
    notices->addSpacing(12);
    notices->addWidget(lblDisclaimer, 1, Qt::AlignTop);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblChangeLanguage, 0, Qt::AlignVCenter);
    bottom->addStretch();
    bottom->addWidget(cmdOK);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(line);
    layout->addLayout(notices);
    layout->addSpacing(8);
    layout->addLayout(bottom);
    setMinimumWidth(520);

    Form_Load();
}

// Its registration lapses with the window itself.
frmAbout::~frmAbout() = default;

QAction* frmAbout::addLanguageItem() {
    QAction* item = mnuSelectLanguage->addAction(QString());
    const int index = static_cast<int>(mnuLanguageList.size());
    connect(item, &QAction::triggered, this, [this, index] { mnuLanguageList_Click(index); });
    mnuLanguageList.append(item);
    return item;
}

void frmAbout::Form_Load() {
    localizeFormFonts(*this);
    frmAbout_Auto_Init();
    registerForm(QStringLiteral("frmAbout"), this, [this] { frmAbout_Auto_Init(); });

    // From here on a failure is shown and the loading goes on with the next step.
    const auto step = [this](auto&& body) {
        try {
            body();
        } catch (...) {
            showMessage(this, QStringLiteral("Error in FormLoad routine:") +
                                  applog::failureOf(std::current_exception()).description);
        }
    };
    step([&] { picKorvellLogo->setPixmap(logo(QStringLiteral(":/images/korvell_logo.png"))); });
    step([&] { picVantorLogo->setPixmap(logo(QStringLiteral(":/images/vantor_logo.png"))); });
    step([&] { setWindowTitle(kProductName); });
    step([&] { lblVersion->setText(versionText(programVersion())); });
    step([&] { InitalizeLanguages(); });
    step([&] {
        if (!gLanguages().isEmpty() && !gLanguages().first().isEmpty()) {
            for (qsizetype i = 0; i < gLanguages().size(); ++i) {
                QAction* item = i == 0 ? mnuLanguageList.first() : addLanguageItem();
                item->setText(getLanguageNameFromCode(gLanguages()[i]));
                item->setData(u' ' + QString::number(getLanguageID(gLanguages()[i])));
            }
            // English needs no module (it is built in), so no file lists it: without an
            // item of its own a user who chose another language could not go back to it
            // for the rest of the run.
            const bool englishListed = std::any_of(
                gLanguages().cbegin(), gLanguages().cend(),
                [](const QString& code) { return getLanguageID(code) == kEnglishUnitedStates; });
            if (!englishListed) {
                QAction* item = addLanguageItem();
                item->setText(getLanguageName(kEnglishUnitedStates));
                item->setData(u' ' + QString::number(kEnglishUnitedStates));
            }
        } else {
            mnuLanguageList.first()->setText(myLoadResString(1033));
            mnuLanguageList.first()->setData(QStringLiteral("1033"));
        }
    });
}

void frmAbout::frmAbout_Auto_Init() {
    cmdOK->setText(myLoadResString(1034));
    lblKorvellAddress2->setText(myLoadResString(1037));
    lblKorvellAddress3->setText(myLoadResString(1047));
    lblChangeLanguage->setText(myLoadResString(1019));
    lblTrademark->setText(myLoadResString(1048));
    lblDisclaimer->setText(myLoadResString(1023));
    lblKorvellAddress1->setText(myLoadResString(1020));
    lblVersionTitle->setText(myLoadResString(1049));
    mnuSelectLanguage->setTitle(myLoadResString(1041));
    // Another language's texts are longer or shorter: the window shown takes the size
    // they need (the wrapped notices their height), so that nothing is cut. (Before it is
    // first shown it takes that size by itself.)
    if (isVisible()) {
        if (layout() != nullptr)
            layout()->activate();
        adjustSize();
    }
}

void frmAbout::cmdOK_Click() {
    // Hidden, not closed: the window stays loaded for the rest of the run.
    accept();
}

void frmAbout::lblChangeLanguage_Click() {
    mnuSelectLanguage->popup(QCursor::pos());
}

void frmAbout::mnuLanguageList_Click(int Index) {
    bool hourglass = false;
    ignoringFailure([&] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        hourglass = true;
    });
    ignoringFailure([&] {
        if (Index < 0 || Index >= mnuLanguageList.size())
            throw std::out_of_range("Subscript out of range");
        gCurrentLangID() = languageIdOfTag(mnuLanguageList.at(Index)->data().toString());
    });
    ignoringFailure([] { InitalizeLanguages(); });
    ignoringFailure([] { relocalizeAll(); });
    if (hourglass)
        ignoringFailure([] { QApplication::restoreOverrideCursor(); });
}

bool frmAbout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lblChangeLanguage && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        lblChangeLanguage_Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace localize
