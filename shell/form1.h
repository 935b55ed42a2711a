// Form1, the one window: every control, the form state, and the units that
// hold the handlers of each part of the program.
#pragma once

#include <QMainWindow>

#include <array>
#include <string>

#include "classes/catalogue.h"
#include "classes/class_create.h"
#include "classes/class_delete.h"
#include "records/field_edit.h"
#include "records/layouts.h"
#include "records/pictures.h"
#include "records/record_delete.h"
#include "records/record_entry.h"
#include "records/record_view.h"
#include "shell/conflict_notice.h"
#include "shell/controls.h"
#include "shell/file_messages.h"
#include "shell/form_state.h"
#include "shell/help.h"
#include "shell/password_change.h"
#include "shell/seams.h"
#include "shell/session.h"
#include "shell/startup.h"
#include "shell/step_button.h"
#include "shell/variant.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;

// Where the window looks for its files; the program passes the process's
// current folder and ~/Documenti/, tests pass temporary folders.
struct Places {
    std::string currentDir;  // no closing separator
    std::string baseDir;     // with a closing separator
};

class Form1 : public QMainWindow {
    Q_OBJECT
public:
    Form1(const BuildVariant& variant, Dialogs& boxes, Platform& desktop, Places folders);
    ~Form1() override;

    // Load, show, then Syncro: what happens when the program starts.
    void Start();

    // Shows a message box; an empty title gives the program's title.
    Answer Say(const Message& message);
    Answer Say(const QString& text, const QString& title, Icon icon, Buttons buttons = Buttons::Ok,
               Answer defaultAnswer = Answer::Ok);

    const BuildVariant& build;
    Dialogs& dialogs;
    Platform& platform;
    const Places places;
    FormState st;

    // The "Archivio" menu.
    QMenu* datB;
    QAction* Arec;
    QAction* Acla;
    QAction* DRec;
    QAction* Dcla;
    QAction* Ckey;
    QAction* Istruzioni;
    QAction* Disclaim;

    // The controls, named as the program's design names them.
    QLineEdit* Addbox;
    QCheckBox* Check2;
    QLineEdit* AddClass;
    QPushButton* Abut;
    QCheckBox* Check1;
    QPushButton* LockBut;
    QPushButton* Pbut;
    QLineEdit* LogBox;
    QPushButton* Ebut;
    DropDownBox* Cbox2;
    QComboBox* Cbox1;
    QPushButton* Rbut;
    QFrame* Frame1;
    ClickLabel* Pic2;
    std::array<ClickLabel*, arcavo::kFieldCount> CLabel;
    RoundedShape* Shape1;
    QComboBox* Combo1;
    ClickLabel* Image2;
    ClickLabel* Image1;
    std::array<ClickLabel*, arcavo::kFieldCount> ALabel;
    ClickLabel* QLabel;
    std::array<ClickLabel*, arcavo::kFieldCount> BLabel;
    ClickLabel* LogLabel;

    // What the user is told about the files.
    FileMessages fileMessages;

    // The handlers of each part.
    Startup startup;
    Session session;
    PasswordChange passwordChange;
    Help help;
    Catalogue catalogue;
    ClassCreate classCreate;
    ClassDelete classDelete;
    Layouts layouts;
    RecordView recordView;
    Pictures pictures;
    RecordEntry recordEntry;
    FieldEdit fieldEdit;
    RecordDelete recordDelete;
    StepButton stepButton;
    ConflictNotice conflictNotice;

    // Narrows the window so that its right-hand part is out of view.
    void Narrow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void BuildMenu();
    void BuildControls();
    void Connect();

    QWidget* client_;
};
