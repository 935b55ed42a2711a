// The three classes built into the program and what the card layout makes
// of a credit card's fields. Texts are Windows-1252 bytes, as stored.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "storage/dataformat.h"

namespace arcavo {

inline constexpr int kCardClass = 0;
inline constexpr int kDocumentClass = 1;
inline constexpr int kPhotoClass = 2;

struct BuiltinClass {
    std::string_view name;
    std::array<std::string_view, kFieldCount> labels;
};

inline constexpr std::array<BuiltinClass, kBuiltinClasses> kBuiltinClassList = {{
    {"Carte Credito",
     {"Tipo Carta", "Emessa da", "Nr.Carta", "Titolare", "Validit\xe0", "Tel.Assistenza", "Premi AVANTI", "Nr. Pin",
      "Premi AVANTI", "Free"}},
    {"Doc.Personali",
     {"Nome Doc.", "Nr. Doc.", "Emesso da", "Emesso il", "Validit\xe0", "Nota 1", "Nota 2", "Nota 3", "Nota 4",
      "Free"}},
    {"Fotografie",
     {"Titolo foto", "Data Scatto", "Luogo scatto", "Fotocamera", "Fuoco", "Esposizione", "Ora scatto", "Altre Inf.",
      "Nota 1", "Free"}},
}};

// The template of a built-in class: its name and its ten labels joined by RS.
std::string BuiltinTemplate(int classNo);

// The card: field 0 names the card's picture and is not drawn; field 5 is
// drawn after a prefix; field 6 holds the fixed text "Pin", a button that
// shows the PIN of field 7; field 8 holds "Free" and is drawn as that text
// whatever it holds.
inline constexpr int kCardPhoneField = 5;
inline constexpr int kCardPinButtonField = 6;
inline constexpr int kCardPinField = 7;
inline constexpr int kCardFreeButtonField = 8;
inline constexpr std::string_view kCardPhonePrefix = "Ph.";
inline constexpr std::string_view kPinMark = "Pin";

// The card's rows from top to bottom, each with its fields from left to right.
inline constexpr std::array<std::array<int, 3>, 5> kCardRows = {{
    {1, -1, -1},
    {2, -1, -1},
    {3, 4, -1},
    {5, 6, 7},
    {8, 9, -1},
}};

// The picture files of a record, tried in this order beside the data file:
// a card's picture, then a photograph's.
inline constexpr std::array<std::string_view, 1> kCardPictureExtensions = {".bmp"};
inline constexpr std::array<std::string_view, 3> kPhotoExtensions = {".jpg", ".gif", ".bmp"};

}  // namespace arcavo
