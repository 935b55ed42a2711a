/*
 * Keeps the three controls and the members behind them in step, so that Abut_Click can decide from
 * the members alone. Bind has to come before the first click, because the pointers it sets start
 * out null.
 */
#include "shell/step_button.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <utility>

#include "shell/controls.h"
#include "shell/window.h"

void StepButton::Bind(AbutSteps& entry, AbutSteps& classCreation, std::function<void()> modify) {
    // Only the addresses are kept: both objects must outlive their use by the button.
    entry_ = &entry;
    classCreation_ = &classCreation;
    modify_ = std::move(modify);
}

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
    mode_ = mode;
    f.Abut->setText(Caption(mode));
}

void StepButton::Show(bool shown) {
    inUse_ = shown;
    f.Abut->setVisible(shown);
}

void StepButton::OfferEntry(bool offered) {
    entryOffered_ = offered;
    f.Check1->setVisible(offered);
}

void StepButton::OfferClass(bool offered) {
    classOffered_ = offered;
    f.Check2->setVisible(offered);
}

void StepButton::Abut_Click() {
    // The entry wins when both boxes are offered, and class creation is the fallback when neither
    // is. Modify ignores this choice.
    AbutSteps& steps = entryOffered_ ? *entry_ : *classCreation_;
    switch (mode_) {
    case AbutMode::New: steps.Start(); break;
    case AbutMode::Next: steps.Step(); break;
    case AbutMode::Save:
        if (!steps.Save()) return;
        break;
    case AbutMode::Modify: modify_(); break;
    }
    SetBackground(f.Addbox, QColor(255, 255, 255));
}
