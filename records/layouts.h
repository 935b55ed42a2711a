// The card layout, the label grid, the value box's place and the reset of
// the view.
#pragma once

#include <QString>

#include <array>
#include <functional>
#include <vector>

#include "shell/design.h"

class WindowParts;

class Layouts {
public:
    explicit Layouts(WindowParts& form) : f(form) {}
    // What a reset also clears in the rooms made after this one.
    void OnReset(std::function<void()> clear);
    void CardShow();
    void CardHide();
    // The grid with the chosen class's field names.
    void Labelshow(const std::array<QString, 11>& fieldNames);
    void Labelhide();
    // A click on the card's tag `fieldNo`: "Pin" shows or hides the PIN,
    // "Free" enlarges or shrinks the free text.
    void Labelwork(int fieldNo);
    void BLabel_Click(int index);
    // Clears the view and cancels an entry or class creation under way.
    void ResetView();
    // RESET.
    void Rbut_Click();

    // Addbox's two places: the wide one over the free-text row, the narrow one
    // of the window's design. The entry and the field modification use them.
    void PlaceAddbox(bool wide);
    // Shows or hides Addbox: shown, a value is being typed into it.
    void ShowAddbox(bool shown);
    bool AddboxShown() const { return addboxShown_; }
    // Shows or hides the card's PIN, which waits hidden for a click on "Pin".
    void ShowPin(bool shown);

private:
    WindowParts& f;
    std::vector<std::function<void()>> onReset_;
    bool addboxShown_ = design::kAddbox.visible;
    bool pinShown_ = false;  // as the window is built
};
