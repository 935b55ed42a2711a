/*
 * Builds a data file from random but repeatable records. MakeStore draws a class and ten field
 * values per record, enciphers each value and hands the finished line to a buffered writer, which
 * fills a side file that is renamed to the wanted path at the end. A single generator, owned by
 * the text maker, feeds every choice, so one draw more or less changes all that follows it. The
 * names already given are kept in one set for the whole run.
 */
#include "bench/make_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <unordered_set>
#include <vector>

#include "storage/cipher.h"
#include "storage/dataformat.h"

namespace arcavo::bench {

namespace {

// Words of the kind people file their notes under; the accented ones and the
// euro sign are Windows-1252 bytes.
constexpr std::string_view kWords[] = {
    "banca",   "carta", "conto",   "posta",    "casa",    "mare",     "sole",    "luna",    "verde",   "rosso",
    "nord",    "porto", "monte",   "valle",    "fiume",   "piazza",   "strada",  "ufficio", "studio",  "lavoro",
    "scuola",  "treno", "volo",    "albergo",  "medico",  "auto",     "moto",    "luce",    "acqua",   "rete",
    "nonna",   "amico", "club",    "tessera",  "codice",  "numero",   "chiave",  "sito",    "negozio", "gold",
    "visa",    "oro",   "argento", "famiglia", "Roma",    "Milano",   "Torino",  "Napoli",  "Bari",    "Genova",
    "polizza", "fondo", "mutuo",   "bonifico", "agenzia", "servizio", "cliente", "privato", "viaggi",  "estero",
};
constexpr std::string_view kAccentedWords[] = {
    "citt\xe0", "perch\xe9", "caff\xe8", "pi\xf9", "luned\xec", "per\xf2", "virt\xf9", "universit\xe0", "\xe8",
};

int Digit(Rng& rng) { return rng.between(0, 9); }

std::string Digits(Rng& rng, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('0' + Digit(rng));
    return text;
}

// One roll settles the kind: 70% a word, 15% a number, 8% an accented word, 4% an amount, 3% a
// date. Numbers may start with zero, and dates are only digits in place, so 99/00/2047 can come
// out.
std::string Token(Rng& rng) {
    const int roll = rng.between(1, 100);
    if (roll <= 70) return std::string(kWords[rng.next() % std::size(kWords)]);
    if (roll <= 85) return Digits(rng, rng.between(1, 6));
    if (roll <= 93) return std::string(kAccentedWords[rng.next() % std::size(kAccentedWords)]);
    if (roll <= 97) return Digits(rng, rng.between(1, 3)) + ",50 \x80";
    return Digits(rng, 2) + "/" + Digits(rng, 2) + "/20" + Digits(rng, 2);
}

// The three user classes: name and the nine typed labels.
struct UserClass {
    std::string_view name;
    std::array<std::string, 9> labels;
};
const std::array<UserClass, 3>& UserClasses() {
    static const std::array<UserClass, 3> classes = {{
        {"Conti Banca",
         {"Banca", "IBAN", "Filiale", "Intestatario", "Codice utente", "Telefono", "Sito", "Nota 1", "Nota 2"}},
        {"Siti Web",
         {"Indirizzo", "Utente", "Parola chiave", "Email", "Domanda", "Risposta", "Creato il", "Nota 1", "Nota 2"}},
        {"Abbonamenti",
         {"Servizio", "Numero", "Intestato a", "Scadenza", "Costo \x80", "Rinnovo", "Disdetta", "Nota 1", "Citt\xe0"}},
    }};
    return classes;
}

// Class 0 holds about 30% of the records, the other five share the rest.
int PickClass(Rng& rng) {
    // The bounds add up: shares of 30, 20, 15, 15, 10 and 10. A roll of 66 passes the first three
    // and gives class 3.
    const int roll = rng.between(1, 100);
    if (roll <= 30) return 0;
    if (roll <= 50) return 1;
    if (roll <= 65) return 2;
    if (roll <= 80) return 3;
    if (roll <= 90) return 4;
    return 5;
}

Fields RecordValues(int classNo, TextMaker& maker, std::unordered_set<std::string>& names) {
    Rng& rng = maker.rng();
    Fields values;
    // The set spans all classes, so no two records share a name even across classes; a repeated
    // one is drawn again.
    do values[0] = maker.name();
    while (!names.insert(values[0]).second);
    // About three fields in ten stay empty.
    for (int i = 1; i < 9; ++i)
        if (!rng.chance(30)) values[i] = maker.text(5, 30);
    // Class 0 overwrites some of the values just drawn. Field 3 becomes four groups of four
    // digits, 19 bytes with the spaces, but stays empty if it was drawn empty; fields 6 to 8 are
    // always filled.
    if (classNo == 0) {
        if (!values[3].empty())
            values[3] = Digits(rng, 4) + " " + Digits(rng, 4) + " " + Digits(rng, 4) + " " + Digits(rng, 4);
        values[6] = "Pin";
        values[7] = Digits(rng, 5);
        values[8] = std::string(kFreeLabel);
    }
    values[9] = maker.text(0, 60);
    return values;
}

// Gathers lines and writes them in blocks of 1 MiB or a little more. The first failure sticks:
// later lines are dropped, and close() reports it, so callers need not check each line.
class Output {
public:
    explicit Output(const std::string& path) : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)) {}
    ~Output() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0 && ok_; }
    void line(std::string_view text) {
        buffer_.append(text);
        buffer_.append("\r\n");
        if (buffer_.size() >= (1u << 20)) flush();
    }
    bool close() {
        flush();
        const bool closed = ::close(fd_) == 0;
        // Keeps the destructor from closing the same descriptor twice.
        fd_ = -1;
        return ok_ && closed;
    }
    // Counts the bytes still in the buffer too, so it can be asked before close(). It also counts
    // bytes that failed to be written, so it holds only if close() succeeds.
    std::uint64_t written() const { return written_ + buffer_.size(); }

private:
    void flush() {
        // A short write counts as a failure; the rest is not tried again.
        if (ok() && !buffer_.empty() && ::write(fd_, buffer_.data(), buffer_.size()) != ssize_t(buffer_.size()))
            ok_ = false;
        written_ += buffer_.size();
        buffer_.clear();
    }
    int fd_;
    bool ok_ = true;
    std::string buffer_;
    std::uint64_t written_ = 0;
};

// The side file lies in the same folder, so the rename swaps it in whole; until then a file
// already at `path` is untouched.
bool Finish(Output& out, const std::string& part, const std::string& path) {
    if (out.close() && std::rename(part.c_str(), path.c_str()) == 0) return true;
    ::unlink(part.c_str());
    return false;
}

}  // namespace

std::uint64_t Rng::next() {  // splitmix64
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

int Rng::between(int low, int high) {
    // Takes one draw. `high` must not be below `low`: one below would make the divisor zero. For 5
    // and 30 the remainder runs from 0 to 25.
    return low + static_cast<int>(next() % static_cast<std::uint64_t>(high - low + 1));
}

std::string TextMaker::draft(int length) {
    std::string text;
    while (static_cast<int>(text.size()) < length) {
        if (!text.empty()) text += ' ';
        text += Token(rng_);
    }
    // The cut may fall within a word or just after a space. At length 6, "banca mare" becomes
    // "banca ", and then "bancaa", so no text ends in a space.
    text.resize(static_cast<std::size_t>(length));
    if (!text.empty() && text.back() == ' ') text.back() = 'a';
    return text;
}

std::string TextMaker::text(int low, int high) {
    // The length is drawn once, outside the loop, so refused drafts do not shift the spread of
    // lengths.
    const int length = rng_.between(low, high);
    for (;;) {
        std::string candidate = draft(length);
        if (!FirstUncipherable(candidate)) return candidate;
    }
}

std::string TextMaker::name() {
    std::string candidate = text(6, 20);
    // Only a plain a to z is raised; a digit or an accented letter in front stays.
    if (candidate[0] >= 'a' && candidate[0] <= 'z') candidate[0] = static_cast<char>(candidate[0] - 'a' + 'A');
    return candidate;
}

bool MakeStore(std::size_t records, const std::string& path, std::string_view password, StoreInfo* info) {
    // Checked before the side file is opened, so a refusal leaves the disk alone.
    for (const auto& userClass : UserClasses())
        if (FirstUncipherable(ClassTemplate(userClass.name, userClass.labels))) return false;
    StoreInfo made;
    const std::string part = path + ".part";
    Output out(part);
    out.line(HeaderLine(password, kCreationTag));
    for (const auto& userClass : UserClasses()) out.line(ClassLine(userClass.name, userClass.labels));

    TextMaker maker(0x41726361766f);  // a fixed seed: the same file every time
    std::unordered_set<std::string> names;
    names.reserve(records);
    Fields enciphered;
    for (std::size_t r = 0; r < records; ++r) {
        const int classNo = PickClass(maker.rng());
        const Fields values = RecordValues(classNo, maker, names);
        for (int i = 0; i < kFieldCount; ++i) enciphered[i] = Cifra(values[i]);
        out.line(RecordLine(classNo, enciphered));
        ++made.perClass[classNo];
        // Overwritten on every round, so the last record's values remain; with no records they
        // keep their defaults.
        made.lastClass = classNo;
        made.lastName = values[0];
    }
    made.records = records;
    made.bytes = out.written();
    if (!Finish(out, part, path)) return false;
    if (info) *info = std::move(made);
    return true;
}

bool MakeHeaderOnlyStore(const std::string& path, std::string_view password) {
    const std::string part = path + ".part";
    Output out(part);
    out.line(HeaderLine(password, kCreationTag));
    return Finish(out, part, path);
}

}  // namespace arcavo::bench
