// Abut, the step button shared by the record entry, the class creation and
// the field modification, with the two boxes that hand it out: its mode and
// caption, whose steps it takes, and where its click goes.
#pragma once

#include <QString>

#include <functional>

#include "shell/design.h"

class WindowParts;

// What a click on Abut does; its caption ("NUOVO", "AVANTI", "SALVA",
// "Modifica") shows the same to the user. StepButton sets both together.
enum class AbutMode { New, Next, Save, Modify };

// The steps a room takes with the button.
class AbutSteps {
public:
    virtual void Start() = 0;
    virtual void Step() = 0;
    // False when the click ends early, the value box keeping its colour.
    virtual bool Save() = 0;

protected:
    ~AbutSteps() = default;
};

class StepButton {
public:
    explicit StepButton(WindowParts& form) : f(form) {}
    // The rooms whose steps the button takes, and the modification's save.
    void Bind(AbutSteps& entry, AbutSteps& classCreation, std::function<void()> modify);
    // The caption that shows a mode.
    static QString Caption(AbutMode mode);
    // Puts the button in `mode`, caption and all.
    void Set(AbutMode mode);
    AbutMode Mode() const { return mode_; }
    // Shows or hides the button: shown, it is in use by an entry, a class
    // creation or a modification.
    void Show(bool shown);
    bool InUse() const { return inUse_; }
    // "Dato" offered (shown): the button's steps are the record entry's.
    void OfferEntry(bool offered);
    bool EntryOffered() const { return entryOffered_; }
    // "Classe" offered (shown): a class creation is under way or may begin.
    void OfferClass(bool offered);
    bool ClassOffered() const { return classOffered_; }
    // The click: the mode says which step, the offered box whose.
    void Abut_Click();

private:
    WindowParts& f;
    AbutSteps* entry_ = nullptr;
    AbutSteps* classCreation_ = nullptr;
    std::function<void()> modify_;
    AbutMode mode_ = AbutMode::New;
    // Each as the window's design first shows its control.
    bool inUse_ = design::kAbut.visible;
    bool entryOffered_ = design::kCheck1.visible;
    bool classOffered_ = design::kCheck2.visible;
};
