// What the window asks of the desktop: message boxes, ending the program and
// starting another program. Tests put doubles in their place.
#pragma once

#include <QString>
#include <QStringList>

enum class Icon { None, Information, Warning, Error, Question };
enum class Buttons { Ok, OkCancel, YesNo };
enum class Answer { Ok, Cancel, Yes, No };

struct Message {
    QString text;
    QString title;  // empty: the box bears the program's title, "Arcavo2002"
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    Answer defaultAnswer = Answer::Ok;
    bool operator==(const Message&) const = default;
};

inline const QString kProgramTitle = QStringLiteral("Arcavo2002");

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Shows a modal box and returns the button chosen. Escape and closing the
    // box give the negative answer (Cancel or No).
    virtual Answer show(const Message& message) = 0;
};

class Platform {
public:
    virtual ~Platform() = default;
    // Ends the program at once; the caller's handler returns right after.
    virtual void endProgram() = 0;
    // Starts a program without waiting; false when it cannot be started.
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
    // The full path of a program found on the search path, or empty.
    virtual QString findProgram(const QString& name) = 0;
};

// The faces the program draws with: the window's design fonts ("Arial",
// "MS Sans Serif") by their metric-compatible stand-in, and that same
// sans-serif face for everything else, message boxes included, whatever
// face the system gives "sans-serif" (with the Liberation fonts alone,
// fontconfig gives Liberation Mono). Called once the application exists.
void UseProgramFonts();

// The real ones, over QMessageBox and QProcess.
class DesktopDialogs final : public Dialogs {
public:
    Answer show(const Message& message) override;
};

class DesktopPlatform final : public Platform {
public:
    void endProgram() override;
    bool startDetached(const QString& program, const QStringList& arguments) override;
    QString findProgram(const QString& name) override;
};
