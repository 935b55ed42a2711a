/*
 * Carries out the window's requests with Qt: a message becomes a QMessageBox whose result is
 * translated back into an Answer, and programs are found and started through QStandardPaths and
 * QProcess. It also sets the faces text is drawn in.
 */
#include "shell/seams.h"

#include <QApplication>
#include <QFont>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>

#include <cstdlib>

namespace {
QMessageBox::Icon ToQt(Icon icon) {
    switch (icon) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton ToQt(Answer answer) {
    switch (answer) {
    case Answer::Ok: return QMessageBox::Ok;
    case Answer::Cancel: return QMessageBox::Cancel;
    case Answer::Yes: return QMessageBox::Yes;
    case Answer::No: return QMessageBox::No;
    }
    return QMessageBox::Ok;
}
}  // namespace

Answer DesktopDialogs::show(const Message& message) {
    QMessageBox box(ToQt(message.icon), message.title.isEmpty() ? kProgramTitle : message.title, message.text,
                    QMessageBox::NoButton, QApplication::activeWindow());
    switch (message.buttons) {
    case Buttons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case Buttons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case Buttons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    }
    // Comes after the buttons are set, since the default is picked from those the box already has.
    box.setDefaultButton(ToQt(message.defaultAnswer));
    switch (box.exec()) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    // Cancel arrives here too, as does closing without a choice: a Yes/No box gives No, a lone Ok
    // gives Ok, the other Cancel.
    default:
        return message.buttons == Buttons::YesNo ? Answer::No
                                                 : (message.buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel);
    }
}

void UseProgramFonts() {
    const QString face = QStringLiteral("Liberation Sans");
    QFont::insertSubstitution("MS Sans Serif", face);
    QFont::insertSubstitution("Arial", face);
    // Starts from the current application font, so its size stays and only the family changes.
    QFont font = QApplication::font();
    font.setFamilies({face});
    QApplication::setFont(font);
}

// std::exit does not unwind the stack: main's window and other locals are not destroyed, and this
// call never returns to the handler.
void DesktopPlatform::endProgram() {
    // No file stays open between events, so nothing is left to close.
    std::exit(0);
}

bool DesktopPlatform::startDetached(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}

QString DesktopPlatform::findProgram(const QString& name) { return QStandardPaths::findExecutable(name); }
