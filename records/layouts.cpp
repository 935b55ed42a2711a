/*
 * Switches the window between the card, the label grid and its cleared state by moving, showing
 * and emptying controls. ResetView undoes both layouts, whichever was in use, and runs the
 * callbacks given to OnReset. pinShown_ and addboxShown_ record what was last shown, so the PIN
 * and Addbox should change through the methods here, or the next click on a tag acts on a stale
 * state.
 */
#include "records/layouts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <utility>

#include "shell/controls.h"
#include "shell/design.h"
#include "shell/window.h"
#include "storage/dataformat.h"

void Layouts::OnReset(std::function<void()> clear) { onReset_.push_back(std::move(clear)); }

void Layouts::CardShow() {
    MoveTo(f.Frame1, design::kCardInViewLeft, TwipTop(f.Frame1));
    for (int n = 1; n < arcavo::kFieldCount; ++n) f.CLabel[n]->setVisible(true);
    pinShown_ = true;
}

void Layouts::CardHide() {
    MoveTo(f.Frame1, design::kFrame1.place.left, TwipTop(f.Frame1));
    for (int n = 1; n < arcavo::kFieldCount; ++n) {
        f.CLabel[n]->setVisible(false);
        f.CLabel[n]->setText(n == design::kFreeTagField ? design::kFreeTag : "");
    }
    pinShown_ = false;
}

void Layouts::Labelshow(const std::array<QString, 11>& fieldNames) {
    for (int n = 0; n < arcavo::kFieldCount; ++n) {
        f.ALabel[n]->setVisible(true);
        f.BLabel[n]->setText(fieldNames[n]);
        f.BLabel[n]->setVisible(true);
    }
}

void Layouts::Labelhide() {
    for (int n = 0; n < arcavo::kFieldCount; ++n) {
        f.BLabel[n]->setVisible(false);
        f.ALabel[n]->setVisible(false);
        // Takes back an enlargement made by BLabel_Click, so the next grid starts with rows of one
        // height.
        SetTwipHeight(f.ALabel[n], design::kRowHeightAfterReset);
        f.BLabel[n]->setText("");
        f.ALabel[n]->setText("");
    }
}

void Layouts::Labelwork(int fieldNo) {
    if (fieldNo == design::kPinTagField) {
        ShowPin(!pinShown_);
    } else if (fieldNo == design::kFreeTagField) {
        QWidget* text = f.CLabel[design::kFreeTextField];
        const int height = design::kCardLabels[design::kFreeTextField].height;
        // The present height is the only state of this toggle: anything below kEnlargedHeight
        // grows to it, and anything else returns to the design height.
        SetTwipHeight(text, TwipHeight(text) < design::kEnlargedHeight ? design::kEnlargedHeight : height);
    }
}

void Layouts::BLabel_Click(int index) {
    if (index < 1) return;
    const int height = design::ValueLabel(index).height;
    SetTwipHeight(f.ALabel[index],
                  TwipHeight(f.ALabel[index]) < design::kEnlargedHeight ? design::kEnlargedHeight : height);
}

void Layouts::Rbut_Click() { ResetView(); }

void Layouts::ResetView() {
    CardHide();
    f.Pic2->setVisible(false);
    f.Pic2->clear();
    // Callbacks run at every reset, in the order they were registered, so whatever they capture
    // must live as long as resets can happen.
    for (const auto& clear : onReset_) clear();
    PlaceAddbox(false);
    Labelhide();
    MoveTo(f.Image1, design::kImage1OutOfViewLeft, TwipTop(f.Image1));
    MoveTo(f.Image2, design::kImage2.place.left, design::kImage2.place.top);
    f.Cbox2->setEditText("");
    // Unchecking runs the check box's click handling, which cancels the entry
    // or class creation under way.
    if (f.Check1->isChecked()) f.Check1->setChecked(false);
    if (f.Check2->isChecked()) f.Check2->setChecked(false);
}

void Layouts::PlaceAddbox(bool wide) {
    MoveTo(f.Addbox, wide ? design::kAddboxWideLeft : design::kAddbox.place.left, TwipTop(f.Addbox));
    SetTwipWidth(f.Addbox, wide ? design::kAddboxWideWidth : design::kAddbox.place.width);
}

void Layouts::ShowAddbox(bool shown) {
    // The flag is kept apart because a widget's isVisible() is also false while its parent is
    // hidden.
    addboxShown_ = shown;
    f.Addbox->setVisible(shown);
}

void Layouts::ShowPin(bool shown) {
    pinShown_ = shown;
    f.CLabel[design::kPinField]->setVisible(shown);
}
