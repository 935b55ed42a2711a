// Finding a file by name the way the files' first home, Windows, found them:
// letter case does not matter. Files copied from there keep whatever case a
// camera or a copying tool gave them (MARE 2019.JPG, CUSTA.DLA).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace arcavo {

// The name with the letters of Windows-1252 (ASCII A..Z, À..Þ but ×, and
// Š, Œ, Ž, Ÿ) in lower case, as code points. Names on disk are UTF-8; a
// byte that is not part of valid UTF-8 stands for itself and is never folded.
std::u32string FoldedName(std::string_view utf8);

// True when the two names differ at most in the letter case above.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// The name under which `name` is found in `folder`: `name` itself when
// `accept` takes `folder` + "/" + `name`; else the first, in byte order, of
// the folder's other items whose names differ from it only in letter case and
// that `accept` takes. Empty when there is none.
using AcceptFile = std::function<bool(const std::string& path)>;
std::optional<std::string> FindName(const std::string& folder, std::string_view name, const AcceptFile& accept);

}  // namespace arcavo
