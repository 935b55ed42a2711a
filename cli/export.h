// Every class and record of a store, for import into a password manager
// that encrypts: KeePass 2 XML or the CSV columns KeePassXC imports.
#pragma once

#include <QIODevice>

#include <functional>
#include <string>

#include "cli/store.h"

namespace arcavo::cli {

enum class ExportFormat { KeePassXml, Csv };

// Warnings for the user, Italian, UTF-8; they never hold a value.
using Warn = std::function<void(const std::string&)>;

struct ExportCounts {
    std::size_t records = 0;
    std::size_t pictures = 0;
    std::size_t formulaLike = 0;  // CSV cells a spreadsheet would take for formulas
};

// A CSV cell that begins as a spreadsheet formula does: =, +, -, @, a tab
// or a CR.
bool LooksLikeFormula(std::string_view cell);

// What a class's label says its field holds, by the table of LabelRole's
// definition; case, accents, spaces and punctuation set aside.
enum class LabelRole { None, User, Password, Address, Secret };
LabelRole RoleOfLabel(std::string_view cp1252Label);

// Where a field goes in an exported entry: one of the entry's standard
// fields, or an attribute under a key (protected when its label says the
// value is secret).
enum class Place { Title, UserName, Password, Url, Notes, Attribute };
struct FieldPlace {
    Place place = Place::Attribute;
    QString key;  // the attribute's, "" for a standard field
    bool secret = false;
};

// The name is the title and "Free" the notes; a card's PIN is the password;
// the first field whose label names a user, a password or an address takes
// UserName, Password or URL; the rest are attributes under their labels,
// made unique and kept apart from the standard fields' names.
std::array<FieldPlace, kFieldCount> FieldPlaces(const StoreClass& storeClass);

// The attribute keys of FieldPlaces; "" for the fields in a standard place.
std::array<QString, kFieldCount> FieldKeys(const StoreClass& storeClass);

// Reads the store once and writes it to `out`. Fails with the read's status.
Status ExportStore(const std::string& dataPath, const Catalogue& catalogue, ExportFormat format, QIODevice& out,
                   const Warn& warn, ExportCounts& counts);

}  // namespace arcavo::cli
