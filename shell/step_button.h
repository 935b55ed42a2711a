// Abut, the step button shared by the record entry, the class creation and
// the field modification: its mode and caption, and where its click goes.
#pragma once

#include <QString>

#include "shell/form_state.h"

class Form1;

class StepButton {
public:
    explicit StepButton(Form1& form) : f(form) {}
    // The caption that shows a mode.
    static QString Caption(AbutMode mode);
    // Puts the button in `mode`, caption and all.
    void Set(AbutMode mode);
    // The click: the mode says which step, the entry's "Dato" box whether
    // the step belongs to the record entry or to the class creation.
    void Abut_Click();

private:
    Form1& f;
};
