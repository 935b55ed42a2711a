// What every room of the window reaches: its controls, the boxes and the
// desktop, the places it was given, and the little state they all share.
// The rooms see the window only through this; Form1 builds it.
#pragma once

#include <array>
#include <string>

#include "shell/seams.h"
#include "storage/dataformat.h"

class ClickLabel;
class DropDownBox;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QMenu;
class QPushButton;
class QWidget;
class RoundedShape;
struct BuildVariant;

// Where the window looks for its files; the program passes the process's
// current folder and ~/Documenti/, tests pass temporary folders.
struct Places {
    std::string currentDir;  // no closing separator
    std::string baseDir;     // with a closing separator
};

// What every room reads: where the data file is, and what the user has been
// told once per run. Paths are bytes as the file system takes them.
struct SharedState {
    std::string DataPath;
    std::string BaseDir;
    // Shown once per run when a rewrite finds an older backup and keeps it.
    bool ToldOfOldBackup = false;
    // Shown once per run when others may write the data file or its folder.
    bool ToldOfExposure = false;
};

class WindowParts {
public:
    WindowParts(const BuildVariant& variant, Dialogs& boxes, Platform& desktop, Places folders);
    WindowParts(const WindowParts&) = delete;
    WindowParts& operator=(const WindowParts&) = delete;

    // Shows a message box; an empty title gives the program's title.
    Answer Say(const Message& message);
    Answer Say(const QString& text, const QString& title, Icon icon, Buttons buttons = Buttons::Ok,
               Answer defaultAnswer = Answer::Ok);
    // Narrows the window so that its right-hand part is out of view.
    virtual void Narrow() = 0;
    // The window itself, as the parent of windows that go with it.
    virtual QWidget* widget() = 0;

    const BuildVariant& build;
    Dialogs& dialogs;
    Platform& platform;
    const Places places;
    SharedState shared;

    // The "Archivio" menu.
    QMenu* datB = nullptr;
    QAction* Arec = nullptr;
    QAction* Acla = nullptr;
    QAction* DRec = nullptr;
    QAction* Dcla = nullptr;
    QAction* Ckey = nullptr;
    QAction* Istruzioni = nullptr;
    QAction* Disclaim = nullptr;

    // The controls, named as the program's design names them.
    QLineEdit* Addbox = nullptr;
    QCheckBox* Check2 = nullptr;
    QLineEdit* AddClass = nullptr;
    QPushButton* Abut = nullptr;
    QCheckBox* Check1 = nullptr;
    QPushButton* LockBut = nullptr;
    QPushButton* Pbut = nullptr;
    QLineEdit* LogBox = nullptr;
    QPushButton* Ebut = nullptr;
    DropDownBox* Cbox2 = nullptr;
    QComboBox* Cbox1 = nullptr;
    QPushButton* Rbut = nullptr;
    QFrame* Frame1 = nullptr;
    ClickLabel* Pic2 = nullptr;
    std::array<ClickLabel*, arcavo::kFieldCount> CLabel{};
    RoundedShape* Shape1 = nullptr;
    QComboBox* Combo1 = nullptr;
    ClickLabel* Image2 = nullptr;
    ClickLabel* Image1 = nullptr;
    std::array<ClickLabel*, arcavo::kFieldCount> ALabel{};
    ClickLabel* QLabel = nullptr;
    std::array<ClickLabel*, arcavo::kFieldCount> BLabel{};
    ClickLabel* LogLabel = nullptr;

protected:
    ~WindowParts() = default;
};
