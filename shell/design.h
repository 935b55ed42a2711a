// The window's design, named once: where each control stands at the start
// (in twips), its first caption and whether it shows, the places the view
// moves controls to, and what the fields of a card hold. The window is
// built from these figures and the tests check it against them.
#pragma once

#include <array>

#include "storage/builtin_classes.h"
#include "storage/dataformat.h"

namespace design {

struct Twips {
    int left, top, width, height;
};

struct Control {
    const char* name;
    Twips place;
    bool visible;
    const char* caption;
};

// The client area before and after the start-up narrows it.
inline constexpr int kDesignWidth = 8535;
inline constexpr int kDesignHeight = 4815;
inline constexpr int kNarrowWidth = 4350;

inline constexpr Control kAddbox{"Addbox", {1455, 300, 2475, 315}, false, ""};
inline constexpr Control kCheck2{"Check2", {3180, 600, 855, 255}, false, "Classe"};
inline constexpr Control kAddClass{"AddClass", {240, 600, 1215, 285}, false, ""};
inline constexpr Control kAbut{"Abut", {1455, 600, 1035, 300}, false, "NUOVO"};
inline constexpr Control kCheck1{"Check1", {2520, 600, 735, 255}, false, "Dato"};
inline constexpr Control kLockBut{"LockBut", {2700, 4380, 675, 315}, true, "Blocco"};
inline constexpr Control kPbut{"Pbut", {1080, 4380, 855, 315}, true, "Connetti"};
inline constexpr Control kLogBox{"LogBox", {1080, 4380, 855, 285}, true, ""};
inline constexpr Control kEbut{"Ebut", {3420, 4380, 795, 315}, true, "ESCI"};
inline constexpr Control kCbox2{"Cbox2", {2445, 0, 1800, 315}, true, ""};
inline constexpr Control kCbox1{"Cbox1", {920, 0, 1575, 315}, false, ""};
inline constexpr Control kRbut{"Rbut", {60, 0, 855, 315}, true, "RESET"};
inline constexpr Control kFrame1{"Frame1", {4740, 960, 3720, 2955}, true, ""};
inline constexpr Control kPic2{"Pic2", {2580, 600, 720, 405}, false, ""};      // in Frame1
inline constexpr Control kShape1{"Shape1", {120, 180, 3495, 2115}, true, ""};  // in Frame1
inline constexpr Control kCombo1{"Combo1", {480, 3900, 3435, 315}, false, ""};
inline constexpr Control kImage2{"Image2", {4620, 660, 2450, 3280}, true, ""};
inline constexpr Control kImage1{"Image1", {4680, 1140, 3720, 2475}, true, ""};
inline constexpr Control kQLabel{"QLabel", {240, 360, 1155, 255}, true, ""};
inline constexpr Control kLogLabel{"LogLabel", {60, 4380, 975, 315}, true, ""};

// The controls that stand alone, for the tests and the end-to-end driver.
inline constexpr std::array kControls = {kAddbox, kCheck2, kAddClass, kAbut,   kCheck1, kLockBut, kPbut,
                                         kLogBox, kEbut,   kCbox2,    kCbox1,  kRbut,   kFrame1,  kPic2,
                                         kShape1, kCombo1, kImage2,   kImage1, kQLabel, kLogLabel};

// The card's labels CLabel(0) to CLabel(9), in Frame1; all hidden at the start.
inline constexpr std::array<Twips, arcavo::kFieldCount> kCardLabels = {{{300, 660, 735, 255},
                                                                        {300, 300, 3075, 255},
                                                                        {420, 1140, 2955, 375},
                                                                        {300, 1560, 2235, 255},
                                                                        {2520, 1560, 975, 255},
                                                                        {300, 1860, 1815, 255},
                                                                        {2100, 1860, 375, 255},
                                                                        {2460, 1860, 1035, 255},
                                                                        {60, 2400, 435, 255},
                                                                        {480, 2400, 3135, 255}}};
inline constexpr std::array<const char*, arcavo::kFieldCount> kCardCaptions = {"Label2", "Label2", "Label2", "Label2",
                                                                               "Label2", "Label2", "Pin",    "Label2",
                                                                               "Free",   ""};

// The grid's rows: the value labels ALabel(n) and their field labels BLabel(n),
// all hidden at the start. Row 9, the free text, is wider and lower.
inline constexpr Twips ValueLabel(int n) {
    return n < 9 ? Twips{1455, 900 + 300 * n, 2475, 285} : Twips{675, 3600, 3255, 285};
}
inline constexpr Twips FieldLabel(int n) {
    return n == 9   ? Twips{240, 3600, 1215, 285}
           : n == 8 ? Twips{240, 3330, 1215, 255}
                    : Twips{240, 930 + 300 * n, 1215, 255};
}
inline constexpr std::array<const char*, arcavo::kFieldCount> kFieldCaptions = {"", "", "",  "",  "",
                                                                                "", "", " ", " ", " Free"};

// Where the view moves controls.
inline constexpr int kCardInViewLeft = 250;  // Frame1 showing the card; out of view at its design place
inline constexpr int kAddboxWideLeft = 675;  // Addbox over the free-text row
inline constexpr int kAddboxWideWidth = 3255;
inline constexpr int kRowHeightAfterReset = 280;
inline constexpr int kEnlargedHeight = 500;  // a row or the card's free text opened to show a long value
inline constexpr int kImage1OutOfViewLeft = 4730;
inline constexpr int kImage1InViewLeft = 220;
inline constexpr int kImage2InViewLeft = 1465;
inline constexpr int kImage2InViewTop = 300;

// The classes the program brings, by number, and what the fields of a card
// hold: the storage layer's facts, named here for the window.
inline constexpr int kCardClass = arcavo::kCardClass;               // credit cards, shown on the card
inline constexpr int kPhotoClass = arcavo::kPhotoClass;             // photographs
inline constexpr int kPictureField = 0;                             // names the card's picture; not drawn
inline constexpr int kPhoneField = arcavo::kCardPhoneField;         // shown after "Ph."
inline constexpr int kPinTagField = arcavo::kCardPinButtonField;    // always "Pin"; a click shows or hides the PIN
inline constexpr int kPinField = arcavo::kCardPinField;             // hidden until "Pin" is clicked
inline constexpr int kFreeTagField = arcavo::kCardFreeButtonField;  // always "Free"; a click opens the free text
inline constexpr int kFreeTextField = 9;                            // the free text, of cards and grids alike
inline constexpr const char* kPinTag = arcavo::kPinMark.data();
inline constexpr const char* kFreeTag = arcavo::kFreeLabel.data();
inline constexpr const char* kPhonePrefix = arcavo::kCardPhonePrefix.data();

}  // namespace design
