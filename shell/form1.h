// Form1, the one window: it builds every control, makes the rooms that hold
// the handlers of each part of the program, and connects the two. The rooms
// see only shell/window.h and the rooms below them; nothing here is
// included by a room.
#pragma once

#include <QMainWindow>

#include <memory>

#include "shell/window.h"

class Catalogue;
class ClassCreate;
class ClassDelete;
class ConflictNotice;
class FieldEdit;
class FileMessages;
class Help;
class Layouts;
class PasswordChange;
class Pictures;
class RecordDelete;
class RecordEntry;
class RecordView;
class Session;
class Startup;
class StepButton;

class Form1 : public QMainWindow, public WindowParts {
    Q_OBJECT
public:
    Form1(const BuildVariant& variant, Dialogs& boxes, Platform& desktop, Places folders);
    ~Form1() override;

    // Load, show, then Syncro: what happens when the program starts.
    void Start();
    void Narrow() override;
    QWidget* widget() override { return this; }

private:
    struct Rooms;
    std::unique_ptr<Rooms> rooms_;

public:
    // The rooms, lowest first: each calls directly only those listed before
    // it; what it sets going in a room listed after it, Form1 connects.
    FileMessages& fileMessages;
    Pictures& pictures;
    StepButton& stepButton;
    Session& session;
    Startup& startup;
    Layouts& layouts;
    Catalogue& catalogue;
    PasswordChange& passwordChange;
    RecordView& recordView;
    FieldEdit& fieldEdit;
    RecordEntry& recordEntry;
    RecordDelete& recordDelete;
    ClassCreate& classCreate;
    ClassDelete& classDelete;
    ConflictNotice& conflictNotice;
    Help& help;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void BuildMenu();
    void BuildControls();
    void Connect();

    QWidget* client_;
};
