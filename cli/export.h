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

// Field keys of a class for the exported entries: its labels, made unique
// and kept apart from the entry's standard fields; "" for the fields that
// have a standard place (name, PIN, free text).
std::array<QString, kFieldCount> FieldKeys(const StoreClass& storeClass);

// Reads the store once and writes it to `out`. Fails with the read's status.
Status ExportStore(const std::string& dataPath, const Catalogue& catalogue, ExportFormat format, QIODevice& out,
                   const Warn& warn, ExportCounts& counts);

}  // namespace arcavo::cli
