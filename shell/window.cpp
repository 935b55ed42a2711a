/*
 * Gives the rooms one way to show a box: both forms of Say end in dialogs.show.
 */
#include "shell/window.h"

#include <utility>

// The variant, boxes and desktop are held by reference and must outlive this object.
WindowParts::WindowParts(const BuildVariant& variant, Dialogs& boxes, Platform& desktop, Places folders)
    : build(variant), dialogs(boxes), platform(desktop), places(std::move(folders)) {}

Answer WindowParts::Say(const Message& message) { return dialogs.show(message); }

Answer WindowParts::Say(const QString& text, const QString& title, Icon icon, Buttons buttons, Answer defaultAnswer) {
    return dialogs.show(Message{text, title, icon, buttons, defaultAnswer});
}
