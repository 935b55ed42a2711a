#include "storage/cipher.h"

namespace arcavo {

std::string Cifra(std::string_view Cword) {
    const std::size_t n = Cword.size();
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<char>(static_cast<unsigned char>(Cword[i]) + Shift(n, i + 1));
    return out;
}

std::string Decifra(std::string_view Dword) {
    const std::size_t n = Dword.size();
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        const int c = static_cast<unsigned char>(Dword[i]) - Shift(n, i + 1);
        if (c < 0) {
            out.resize(i);
            break;
        }
        out[i] = static_cast<char>(c);
    }
    return out;
}

bool Decipherable(std::string_view Dword) {
    const std::size_t n = Dword.size();
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(Dword[i]) < Shift(n, i + 1)) return false;
    return true;
}

std::optional<std::size_t> FirstUncipherable(std::string_view plain) {
    const std::size_t n = plain.size();
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(plain[i]) + Shift(n, i + 1) > 255) return i;
    return std::nullopt;
}

}  // namespace arcavo
