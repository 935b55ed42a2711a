// What the commands print: texts in UTF-8 for the terminal or for scripts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/check.h"
#include "cli/store.h"

namespace arcavo::cli {

// A stored text for the terminal: control characters, which a damaged line
// may hold, are shown as \xNN so they cannot act on the terminal.
std::string Shown(std::string_view bytes);

// A count as Italian writes it: 1.234.567.
std::string ItalianNumber(std::size_t n);

std::string CheckText(const std::string& path, const CheckReport& report);
std::string CheckJson(const std::string& path, const CheckReport& report);

// The record as the window shows it: the label grid, or the card's rows.
std::string ShowText(const StoreClass& storeClass, const Record& record, bool showPin, const std::string& picture);

}  // namespace arcavo::cli
