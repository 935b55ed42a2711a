// The stores and records that many widget tests start from, built once and
// named; a test takes one and adjusts what its case needs.
#pragma once

#include <QString>

#include <utility>
#include <vector>

#include "shell/design.h"
#include "tests/support/class_steps.h"
#include "tests/support/harness.h"

namespace named_stores {

using Record = StoreContent::Record;

inline const Record kVisa = {0,
                             {"Visa", "Banca X", "4000 1234", "Mario Rossi", "12/05", "0212", "Pin", "1234", "Free",
                              "note"}};
inline const Record kAmex = {0,
                             {"Amex", "Banca Y", "3400 99", "Anna Bianchi", "01/07", "800 123", "Pin", "5678", "Free",
                              ""}};
inline const Record kPatente = {1,
                                {"Patente", "U1234", "Motorizzazione", "01/02/2000", "2030", "a", "b", "c", "d",
                                 "libera"}};
inline const Record kPassaporto = {1, {"Passaporto", "YA555", "Questura", "03/03/2003", "2033", "", "", "", "", ""}};
// In the user class "Banca", class 3.
inline const Record kConto = {3, {"Conto", "IT60X", "Centro"}};

// `record` with another free text (field 9).
inline Record WithFreeText(Record record, const QString& text) {
    record.values[design::kFreeTextField] = text;
    return record;
}

// The built-in classes, the user class "Banca" (class 3) and `records`.
inline StoreContent WithBanca(std::vector<Record> records) {
    StoreContent content;
    content.classes = {class_steps::UserClass("Banca")};
    content.records = std::move(records);
    return content;
}

}  // namespace named_stores
