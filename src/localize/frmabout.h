// frmAbout, the about window: the product's and the maker's logos, the version, the
// maker's name and address, two legal notices, and the only place where the user changes
// the language of the running program: the label "Change Language" opens a menu of the
// language modules found beside the program when the window first loaded, and choosing
// one relocalises every loaded window at once. The choice is not saved.
//
// The window is created and loaded at its first use and stays loaded (OK hides it), so
// its menu is built once per run.
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;

namespace localize {

// The version label's text of a version "major.minor.revision": a blank, major, ".",
// minor, " Build", a blank and the revision, every number without leading zeros
// ("1.02.0005" gives " 1.2 Build 5"). A missing or unreadable number counts as 0.
QString versionText(const QString& version);

// The program's version: the application object's, else the build's.
QString programVersion();

class frmAbout : public QDialog {
    Q_DECLARE_TR_FUNCTIONS(frmAbout)

  public:
    // The one about window of the run, created and loaded at the first call (with owner
    // as its parent window).
    static frmAbout& instance(QWidget* owner = nullptr);
    static bool exists();
    // The main window's About: the window, modal over owner, until OK.
    static void showAbout(QWidget* owner);

    // The message box of a load failure: OK button only, the program's title. Tests put
    // in a recorder; an empty function restores the real one.
    using MessageBox = std::function<void(QWidget* parent, const QString& text)>;
    static void setMessageBox(MessageBox messageBox);

    // Builds the window and runs Form_Load.
    explicit frmAbout(QWidget* owner = nullptr);
    ~frmAbout() override;

    // The load handler: fonts and captions; then, each failure shown as
    // "Error in FormLoad routine:" and its description, the logos, the title, the version
    // and the language menu (after InitalizeLanguages).
    void Form_Load();
    void frmAbout_Auto_Init();
    void cmdOK_Click();
    // Opens the language menu at the mouse position.
    void lblChangeLanguage_Click();
    // Switches to the language of menu item Index, with the hourglass showing; every
    // failure is passed over.
    void mnuLanguageList_Click(int Index);

    QLabel* const picKorvellLogo;
    QLabel* const picVantorLogo;
    QLabel* const lblVersionTitle;
    QLabel* const lblVersion;
    QLabel* const lblKorvellAddress1;
    QLabel* const lblKorvellAddress2;
    QLabel* const lblKorvellAddress3;
    QLabel* const lblTrademark;
    QLabel* const lblDisclaimer;  // the notice beside lblTrademark
    QLabel* const lblChangeLanguage;
    QPushButton* const cmdOK;
    QMenu* const mnuSelectLanguage;
    // One item per language module; each item's data holds its tag, the language id as
    // decimal text after a blank.
    QList<QAction*> mnuLanguageList;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QAction* addLanguageItem();
};

}  // namespace localize
