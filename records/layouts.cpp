#include "records/layouts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "shell/form1.h"

namespace {
constexpr int kFrameInView = 250;
constexpr int kFrameOutOfView = 4740;
}  // namespace

void Layouts::CardShow() {
    MoveTo(f.Frame1, kFrameInView, TwipTop(f.Frame1));
    for (int n = 1; n <= 9; ++n) f.CLabel[n]->setVisible(true);
}

void Layouts::CardHide() {
    MoveTo(f.Frame1, kFrameOutOfView, TwipTop(f.Frame1));
    for (int n = 1; n <= 9; ++n) {
        f.CLabel[n]->setVisible(false);
        f.CLabel[n]->setText(n == 8 ? "Free" : "");
    }
}

void Layouts::Labelshow() {
    for (int n = 0; n <= 9; ++n) {
        f.ALabel[n]->setVisible(true);
        f.BLabel[n]->setText(f.st.FieldNames[n]);
        f.BLabel[n]->setVisible(true);
    }
}

void Layouts::Labelhide() {
    for (int n = 0; n <= 9; ++n) {
        f.BLabel[n]->setVisible(false);
        f.ALabel[n]->setVisible(false);
        SetTwipHeight(f.ALabel[n], 280);
        f.BLabel[n]->setText("");
        f.ALabel[n]->setText("");
    }
}

void Layouts::Labelwork() {
    if (f.st.FieldNo == 6) {
        f.CLabel[7]->setVisible(!f.CLabel[7]->isVisible());
    } else if (f.st.FieldNo == 8) {
        SetTwipHeight(f.CLabel[9], TwipHeight(f.CLabel[9]) < 500 ? 500 : 255);
    }
}

void Layouts::BLabel_Click(int index) {
    if (index < 1) return;
    SetTwipHeight(f.ALabel[index], TwipHeight(f.ALabel[index]) < 500 ? 500 : 285);
}

void Layouts::Rbut_Click() { ResetView(); }

void Layouts::ResetView() {
    CardHide();
    f.Pic2->setVisible(false);
    f.Pic2->clear();
    f.st.NewData.fill({});
    MoveTo(f.Addbox, 1455, TwipTop(f.Addbox));
    SetTwipWidth(f.Addbox, 2475);
    Labelhide();
    MoveTo(f.Image1, 4730, TwipTop(f.Image1));
    MoveTo(f.Image2, 4620, 660);
    f.Cbox2->setEditText("");
    f.st.RecordInView = false;
    // Unchecking runs the check box's click handling, which cancels the entry
    // or class creation under way.
    if (f.Check1->isChecked()) f.Check1->setChecked(false);
    if (f.Check2->isChecked()) f.Check2->setChecked(false);
}
