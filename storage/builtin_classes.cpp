/*
 * Builds the template text of a built-in class from the constant list.
 */
#include "storage/builtin_classes.h"

namespace arcavo {

std::string BuiltinTemplate(int classNo) {
    // A negative number becomes huge in the cast, so at() throws for it too.
    const BuiltinClass& builtin = kBuiltinClassList.at(static_cast<std::size_t>(classNo));
    std::string text(builtin.name);
    for (const auto label : builtin.labels) {
        text += RS;
        text += label;
    }
    return text;
}

}  // namespace arcavo
