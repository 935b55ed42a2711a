#include "shell/step_button.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "shell/form1.h"

QString StepButton::Caption(AbutMode mode) {
    switch (mode) {
    case AbutMode::New: return "NUOVO";
    case AbutMode::Next: return "AVANTI";
    case AbutMode::Save: return "SALVA";
    case AbutMode::Modify: return "Modifica";
    }
    return {};
}

void StepButton::Set(AbutMode mode) {
    f.st.Abut = mode;
    f.Abut->setText(Caption(mode));
}

void StepButton::Abut_Click() {
    const bool entry = !f.Check1->isHidden();
    switch (f.st.Abut) {
    case AbutMode::New:
        if (entry)
            f.recordEntry.Start();
        else
            f.classCreate.Start();
        break;
    case AbutMode::Next:
        if (entry)
            f.recordEntry.Step();
        else
            f.classCreate.Step();
        break;
    case AbutMode::Save:
        if (entry)
            f.recordEntry.Save();
        else if (!f.classCreate.Save())
            return;
        break;
    case AbutMode::Modify: f.fieldEdit.Save(); break;
    }
    SetBackground(f.Addbox, QColor(255, 255, 255));
}
