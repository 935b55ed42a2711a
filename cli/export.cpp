#include "cli/export.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <span>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "shell/file_names.h"
#include "storage/builtin_classes.h"
#include "storage/cipher.h"
#include "storage/cp1252.h"
#include "storage/filesystem.h"
#include "storage/linebuffer.h"

namespace arcavo::cli {

namespace {

QString Text(std::string_view bytes) {
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out[i] = QChar(Cp1252ToUnicode(static_cast<unsigned char>(bytes[i])));
    return text;
}

// Where the bytes around a line's fields may be read, for loads wider than
// a field.
struct Readable {
    const char* begin = nullptr;
    const char* end = nullptr;
};

// A record line's fields, still enciphered, where they lie in the file's
// buffer (field 0 without its class character): each is deciphered only as
// it goes out, straight into the output, so that a field is read once and
// a million records cost no allocation.
struct CipheredRecord {
    int classNo = 0;
    std::size_t lineNo = 0;  // 0-based
    std::array<std::string_view, kFieldCount> fields{};
    std::array<bool, kFieldCount> partly{};  // fields cut short, known once written
    Readable readable;                       // the bytes that may be read around the fields
};

// The fields of the record line at `line`, which ends at its first CR or at
// `end`; they are cut as the field walk cuts them, at most ten. Fields are
// short: every RS and CR of sixteen bytes is found at once, and the fields
// are taken from the bits, with no test a byte.
CipheredRecord FieldsOf(const char* line, const char* end, std::size_t lineNo) {
    CipheredRecord record;
    record.classNo = ClassNumber(std::string_view(line, 1));
    record.lineNo = lineNo;
    record.readable = {line, end};
    int n = 0;
    const char* start = line;
    // The field that ends at `stop`; false once it is the last.
    const auto take = [&](const char* stop) {
        const char* from = n == 0 && stop > start ? start + 1 : start;
        record.fields[static_cast<std::size_t>(n)] = std::string_view(from, static_cast<std::size_t>(stop - from));
        if (stop == end || *stop == '\r' || ++n == kFieldCount) return false;
        start = stop + 1;
        return true;
    };
    const char* at = line;
#ifdef __SSE2__
    const __m128i rs = _mm_set1_epi8(RS), cr = _mm_set1_epi8('\r');
    const auto ends16 = [&](const char* from) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        return static_cast<std::uint64_t>(static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, rs), _mm_cmpeq_epi8(bytes, cr)))));
    };
    // Sixty-four bytes a step: a line then takes two or three, and the walk
    // over the bits is left fewer times.
    for (; end - at >= 64; at += 64) {
        for (std::uint64_t ends = ends16(at) | ends16(at + 16) << 16 | ends16(at + 32) << 32 | ends16(at + 48) << 48;
             ends != 0; ends &= ends - 1)
            if (!take(at + std::countr_zero(ends))) return record;
    }
    for (; end - at >= 16; at += 16) {
        for (std::uint64_t ends = ends16(at); ends != 0; ends &= ends - 1)
            if (!take(at + std::countr_zero(ends))) return record;
    }
#endif
    for (;; at = start) {
        const char* stop = std::max(at, start);
        while (stop < end && *stop != RS && *stop != '\r') ++stop;
        if (!take(stop)) return record;
    }
}

// Whether a field deciphers to nothing: it is empty, or its first byte
// cannot be deciphered.
bool Blank(std::string_view field) {
    return field.empty() || static_cast<unsigned char>(field[0]) < Shift(field.size(), 1);
}

// The first deciphered byte of a field that is not blank.
char FirstPlain(std::string_view field) {
    return static_cast<char>(static_cast<unsigned char>(field[0]) - Shift(field.size(), 1));
}

// Whether a field deciphers, as far as it can, to `text`.
bool DeciphersTo(std::string_view field, std::string_view text) {
    const std::size_t n = field.size();
    if (n < text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (static_cast<unsigned char>(field[i]) != static_cast<unsigned char>(text[i]) + Shift(n, i + 1)) return false;
    return n == text.size() || static_cast<unsigned char>(field[text.size()]) < Shift(n, text.size() + 1);
}

std::string Line(const CipheredRecord& record) { return "riga " + std::to_string(record.lineNo + 1); }

// Output gathered in memory, written through a pointer: std::string's
// append checks and moves for every small piece cost more than the pieces.
class Buffer {
public:
    Buffer() = default;
    explicit Buffer(std::size_t capacity) { grow(capacity); }
    // Room for `n` more bytes at the end; the caller writes there and says
    // where it stopped with `advance`.
    char* room(std::size_t n) {
        if (capacity_ - size_ < n) grow(size_ + n);
        return data_.get() + size_;
    }
    void advance(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
    Buffer& operator+=(std::string_view text) {
        std::memcpy(room(text.size()), text.data(), text.size());
        size_ += text.size();
        return *this;
    }
    Buffer& operator+=(char c) {
        *room(1) = c;
        ++size_;
        return *this;
    }
    std::string_view view() const { return {data_.get(), size_}; }
    std::size_t size() const { return size_; }
    void clear() { size_ = 0; }
    // Drops what was written after the first `size` bytes.
    void shrink(std::size_t size) { size_ = std::min(size, size_); }

private:
    void grow(std::size_t atLeast) {
        const std::size_t capacity = std::max({atLeast, 2 * capacity_, std::size_t{256}});
        auto data = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_ != 0) std::memcpy(data.get(), data_.get(), size_);
        data_ = std::move(data);
        capacity_ = capacity;
    }
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// A text the output repeats for every record (a key, a group), copied
// whole when short: a copy of one fixed size has no branch on the length,
// where the general copy has several.
class Piece {
public:
    Piece() = default;
    explicit Piece(std::string_view text) : text_(text) {
        if (text.size() > kRoom) return;
        std::copy(text.begin(), text.end(), short_.begin());
        fits_ = true;
    }
    std::string_view view() const { return text_; }
    bool empty() const { return text_.empty(); }
    void appendTo(Buffer& out) const {
        if (!fits_) {
            out += std::string_view(text_);
            return;
        }
        char* at = out.room(kRoom);
        std::memcpy(at, short_.data(), kRoom);
        out.advance(at + text_.size());
    }

private:
    static constexpr std::size_t kRoom = 64;
    std::string text_;
    std::array<char, kRoom> short_{};
    bool fits_ = false;
};

// The shifts of a field shorter than eight bytes, in the memory order of
// its bytes, and the mask of its bytes.
struct Short {
    std::uint64_t shifts = 0;
    std::uint64_t mask = 0;
};
constexpr std::array<Short, 8> MakeShorts() {
    std::array<Short, 8> shorts{};
    for (std::size_t n = 0; n < 8; ++n)
        for (std::size_t i = 0; i < n; ++i) {
            // Byte i of the field is byte i of a little-endian word,
            // byte 7 - i of a big-endian one.
            const std::size_t bit = 8 * (std::endian::native == std::endian::little ? i : 7 - i);
            shorts[n].shifts |= std::uint64_t{static_cast<unsigned char>(Shift(n, i + 1))} << bit;
            shorts[n].mask |= std::uint64_t{0xFF} << bit;
        }
    return shorts;
}
constexpr std::array<Short, 8> kShorts = MakeShorts();

// What each Windows-1252 byte becomes in the output, in UTF-8 and escaped
// as the format asks: one look-up a byte instead of a text in between.
// XML 1.0 holds no control character but tab, LF and CR, and neither export
// holds one: a damaged field's others are left out, and the user told where.
class ByteTable {
public:
    enum class Format { Xml, XmlFromUtf8, Csv };
    explicit ByteTable(Format format) {
        if (format == Format::Csv)
            specials_ = {'"'};
        else
            specials_ = {'"', '&', '<', '>'};
#ifdef __SSE2__
        const auto special = [&](std::size_t k) {
            return _mm_set1_epi8(static_cast<char>(specials_[format == Format::Csv ? 0 : k]));
        };
        specials16_ = {special(0), special(1), special(2), special(3)};
#endif
        for (int b = 0; b < 256; ++b) {
            Form& form = forms_[static_cast<std::size_t>(b)];
            std::string text;
            if (b < 0x20 && b != '\t' && b != '\n' && b != '\r')
                form.dropped = true;
            else if (format == Format::Csv && b == '"')
                text = "\"\"";
            else if (format != Format::Csv && b == '&')
                text = "&amp;";
            else if (format != Format::Csv && b == '<')
                text = "&lt;";
            else if (format != Format::Csv && b == '>')
                text = "&gt;";
            else if (format != Format::Csv && b == '"')
                text = "&quot;";
            // A CR as it is would be read back as LF: the reference keeps it.
            else if (format != Format::Csv && b == '\r')
                text = "&#13;";
            else if (b >= 0x80 && format != Format::XmlFromUtf8)
                AppendCp1252AsUtf8(text, std::string(1, static_cast<char>(b)));
            else
                plain_[static_cast<std::size_t>(b)] = true;
            form.size = text.size();
            std::copy(text.begin(), text.end(), form.text.begin());
        }
    }

    // Appends the bytes in their output form; true when a control character
    // was left out.
    bool append(Buffer& out, std::string_view bytes) const {
        // Every form is copied whole, its size then counts: no branch on it.
        char* to = out.room(bytes.size() * kLongest + sizeof(Form::text));
        bool dropped = false;
        const char* from = bytes.data();
        const char* const end = from + bytes.size();
        std::size_t mirrored = 0;  // how many of the last bytes written are the bytes read
        while (from < end) {
            // Most text is plain ASCII: eight bytes are tried at once; the
            // last few of a text again with eight, reaching back over bytes
            // that went out as they were.
            const auto left = static_cast<std::size_t>(end - from);
            if (left >= 8 || mirrored >= 8 - left) {
                const std::size_t back = left >= 8 ? 0 : 8 - left;
                std::uint64_t eight;
                std::memcpy(&eight, from - back, 8);
                if (AllPlain(eight)) {
                    std::memcpy(to - back, &eight, 8);
                    to += 8 - back;
                    from += 8 - back;
                    mirrored += 8 - back;
                    continue;
                }
            }
            const auto byte = static_cast<unsigned char>(*from++);
            if (plain_[byte]) {
                *to++ = static_cast<char>(byte);
                ++mirrored;
                continue;
            }
            const Form& form = forms_[byte];
            std::memcpy(to, form.text.data(), sizeof(Form::text));
            to += form.size;
            mirrored = 0;
            dropped = dropped || form.dropped;
        }
        out.advance(to);
        return dropped;
    }

    // Deciphers the enciphered `field` from byte `from` up to `to` (the
    // whole field at most kShiftTableLength bytes long, or any part of a
    // longer one) and appends it in its output form. Returns where it
    // stopped: `to`, or the first byte that cannot be deciphered.
    // `readable` is where the bytes around the field may be read: a field
    // goes sixteen bytes a load, and one shorter than eight at once when
    // eight can be read from its start.
    std::size_t appendDeciphered(Buffer& out, std::string_view field, std::size_t from, std::size_t to,
                                 const Readable& readable, bool& dropped) const {
        const std::size_t n = field.size();
        if (n == 0) return 0;  // a field the line does not hold has no bytes
        const auto* in = reinterpret_cast<const unsigned char*>(field.data());
#ifdef __SSE2__
        if (n <= kShiftTableLength) return appendDeciphered16(out, in, n, from, to, readable, dropped);
#endif
        char* at = out.room((to - from) * kLongest + sizeof(Form::text));
        std::size_t i = from;
        if (n < 8 && readable.end - field.data() >= 8) {
            // The bytes past the field are masked out, and stand as plain
            // letters for the test.
            const Short& shorter = kShorts[n];
            std::uint64_t plain;
            if (DecifraEight(Eight(in) & shorter.mask, shorter.shifts, plain) &&
                AllPlain((plain & shorter.mask) | (kOnes * 'a' & ~shorter.mask))) {
                std::memcpy(at, &plain, 8);
                out.advance(at + n);
                return n;
            }
        }
        if (n <= kShiftTableLength) {
            // Eight bytes at once while they all go out as they are.
            const unsigned char* shifts = ShiftTable(n);
            std::size_t mirrored = from;  // the bytes from here on went out as they are
            while (i + 8 <= to) {
                std::uint64_t plain;
                if (!DecifraEight(Eight(in + i), Eight(shifts + i), plain)) break;
                std::memcpy(at, &plain, 8);
                const std::uint64_t marks = Marks(plain);
                if (marks == 0) {
                    at += 8;
                    i += 8;
                    continue;
                }
                // The bytes before the first that needs its form are out
                // already; the eight after it are tried next.
                const std::size_t plainBytes = FirstMarked(marks);
                at = put(at + plainBytes, static_cast<unsigned char>(in[i + plainBytes] - shifts[i + plainBytes]),
                         dropped);
                i += plainBytes + 1;
                mirrored = i;
            }
            // The last few bytes again with eight, reaching back over bytes
            // that went out as they were.
            if (to >= 8 && to - 8 >= mirrored && i < to && to - i < 8) {
                const std::size_t back = 8 - (to - i);
                std::uint64_t plain;
                if (DecifraEight(Eight(in + to - 8), Eight(shifts + to - 8), plain) && AllPlain(plain)) {
                    std::memcpy(at - back, &plain, 8);
                    at += 8 - back;
                    i = to;
                }
            }
            for (; i < to && in[i] >= shifts[i]; ++i)
                at = put(at, static_cast<unsigned char>(in[i] - shifts[i]), dropped);
        } else {
            for (; i < to; ++i) {
                const int plain = in[i] - Shift(n, i + 1);
                if (plain < 0) break;
                at = put(at, static_cast<unsigned char>(plain), dropped);
            }
        }
        out.advance(at);
        return i;
    }

private:
#ifdef __SSE2__
    // Sixteen bytes at once: deciphered, tested for a byte that cannot be
    // and for one that needs its form, and stored whole; only the bytes up
    // to the first such one count. Most fields are shorter than sixteen,
    // so a field mostly costs one pass.
    std::size_t appendDeciphered16(Buffer& out, const unsigned char* in, std::size_t n, std::size_t from,
                                   std::size_t to, const Readable& readable, bool& dropped) const {
        char* at = out.room((to - from) * kLongest + 16);
        const unsigned char* shifts = kPaddedShiftRows[n % 2].data() + (kShiftTableLength - n);
        const __m128i below = _mm_set1_epi8(0x20);
        const __m128i quote = specials16_.quote, amp = specials16_.amp, lt = specials16_.lt, gt = specials16_.gt;
        std::size_t i = from;
        while (i < to) {
            const std::size_t left = to - i;
            __m128i bytes;
            const auto* here = reinterpret_cast<const char*>(in + i);
            if (readable.end - here >= 16) {
                bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            } else if (readable.end - readable.begin >= 16) {
                // The sixteen bytes that end where reading must stop, moved
                // down to the field's: one copy of a fixed size, no branch
                // on the length.
                std::array<unsigned char, 32> two{};
                std::memcpy(two.data(), readable.end - 16, 16);
                bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(two.data() + (here - (readable.end - 16))));
            } else {
                // Near the end of what may be read: the rest of the field
                // alone, from a copy.
                std::array<unsigned char, 16> tail{};
                std::memcpy(tail.data(), in + i, std::min<std::size_t>(left, 16));
                bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tail.data()));
            }
            const __m128i shift = _mm_loadu_si128(reinterpret_cast<const __m128i*>(shifts + i));
            const __m128i plain = _mm_sub_epi8(bytes, shift);
            // Signed, the test below 0x20 takes every byte from 0x80 too.
            const __m128i special =
                _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(plain, below), _mm_cmpeq_epi8(plain, quote)),
                             _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(plain, amp), _mm_cmpeq_epi8(plain, lt)),
                                          _mm_cmpeq_epi8(plain, gt)));
            const auto deciphers =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(bytes, shift), bytes)));
            unsigned marks = static_cast<unsigned>(_mm_movemask_epi8(special)) | (~deciphers & 0xFFFFu);
            if (left < 16) marks |= 1u << left;  // the field's end stops the bytes that count
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), plain);
            if (marks == 0) {
                at += 16;
                i += 16;
                continue;
            }
            const auto plainBytes = static_cast<std::size_t>(std::countr_zero(marks));
            at += plainBytes;
            i += plainBytes;
            if (i == to || in[i] < shifts[i]) break;
            at = put(at, static_cast<unsigned char>(in[i] - shifts[i]), dropped);
            ++i;
        }
        out.advance(at);
        return i;
    }

    // The two rows of shifts with sixteen bytes after each, so that sixteen
    // can be loaded from any position of a field.
    using PaddedRow = std::array<unsigned char, kShiftTableLength + 16>;
    static constexpr std::array<PaddedRow, 2> kPaddedShiftRows = [] {
        std::array<PaddedRow, 2> rows{};
        for (std::size_t r = 0; r < 2; ++r)
            for (std::size_t q = 0; q < kShiftTableLength; ++q) rows[r][q] = cipher_detail::kShiftRows[r][q];
        return rows;
    }();
    // The specials in every byte, the CSV's one four times: the test stays the same.
    struct Specials16 {
        __m128i quote, amp, lt, gt;
    };
    Specials16 specials16_{};
#endif

    static std::uint64_t Eight(const unsigned char* bytes) {
        std::uint64_t eight;
        std::memcpy(&eight, bytes, 8);
        return eight;
    }

    // One byte in its output form, at `at`, with room for a whole form.
    char* put(char* at, unsigned char byte, bool& dropped) const {
        if (plain_[byte]) {
            *at = static_cast<char>(byte);
            return at + 1;
        }
        const Form& form = forms_[byte];
        std::memcpy(at, form.text.data(), sizeof(Form::text));
        dropped = dropped || form.dropped;
        return at + form.size;
    }

    static constexpr std::uint64_t kOnes = 0x0101010101010101;
    // Whether one of the eight bytes is below n (n at most 128).
    static bool AnyBelow(std::uint64_t eight, std::uint64_t n) {
        return ((eight - kOnes * n) & ~eight & (kOnes * 0x80)) != 0;
    }
    // False for eight bytes of which one may need its form; true only when
    // all go as they are.
    bool AllPlain(std::uint64_t eight) const {
        if ((eight & (kOnes * 0x80)) != 0 || AnyBelow(eight, 0x20)) return false;
        for (const unsigned char special : specials_)
            if (special != 0 && AnyBelow(eight ^ (kOnes * special), 1)) return false;
        return true;
    }
    // The top bit of each byte that may need its form: exact for the first
    // such byte (a borrow marks only bytes after a true mark), 0 when all
    // eight go as they are.
    std::uint64_t Marks(std::uint64_t eight) const {
        const auto below = [](std::uint64_t bytes, std::uint64_t n) { return (bytes - kOnes * n) & ~bytes; };
        std::uint64_t marks = eight | below(eight, 0x20);
        for (const unsigned char special : specials_)
            if (special != 0) marks |= below(eight ^ (kOnes * special), 1);
        return marks & (kOnes * 0x80);
    }
    // How many bytes come before the first marked one, in memory order.
    static std::size_t FirstMarked(std::uint64_t marks) {
        // In a big-endian word a borrow marks bytes before a true mark: the
        // bytes then go one by one from the first.
        if constexpr (std::endian::native == std::endian::little) return std::countr_zero(marks) / 8;
        return 0;
    }

    static constexpr std::size_t kLongest = 6;  // "&quot;"
    std::array<unsigned char, 4> specials_{};   // the ASCII bytes from 0x20 that have a form
    struct Form {
        std::array<char, 8> text{};
        std::size_t size = 0;
        bool dropped = false;
    };
    std::array<bool, 256> plain_{};
    std::array<Form, 256> forms_{};
};

const ByteTable& XmlBytes() {
    static const ByteTable table(ByteTable::Format::Xml);
    return table;
}

const ByteTable& CsvBytes() {
    static const ByteTable table(ByteTable::Format::Csv);
    return table;
}

// A text the program made itself (a key, a file name), escaped for XML.
std::string XmlText(const QString& text) {
    static const ByteTable table(ByteTable::Format::XmlFromUtf8);
    Buffer out;
    table.append(out, text.toStdString());
    return std::string(out.view());
}

// A field whose text the program itself fills in on a card, and which says
// nothing of the card.
bool IsFixedCardText(const CipheredRecord& record, int n) {
    return record.classNo == kCardClass && ((n == kCardPinButtonField && DeciphersTo(record.fields[n], kPinMark)) ||
                                            (n == kCardFreeButtonField && DeciphersTo(record.fields[n], kFreeLabel)));
}

// Whether a field goes out: it deciphers to something the card does not
// fill in itself. A field that does not is still told of when cut short.
bool Exported(CipheredRecord& record, int n) {
    if (!Blank(record.fields[n]) && !IsFixedCardText(record, n)) return true;
    record.partly[n] = DecipherablePart(record.fields[n]) < record.fields[n].size();
    return false;
}

// xoshiro256**, seeded once with 256 bits from the system's random source:
// a system call for each identifier would cost more than the entry, and
// the general generator, more than this one.
class FastRandom {
public:
    FastRandom() {
        do QRandomGenerator::system()->fillRange(state_.data(), static_cast<qsizetype>(state_.size()));
        while (state_ == decltype(state_){});  // all zero it would give only zeros
    }
    std::uint64_t generate() {
        const std::uint64_t result = std::rotl(state_[1] * 5, 7) * 9;
        const std::uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = std::rotl(state_[3], 45);
        return result;
    }

private:
    std::array<std::uint64_t, 4> state_{};
};

// Random identifiers of entries and groups, in base64.
void AppendUuid(Buffer& out) {
    static FastRandom generator;
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Two digits a look-up: twelve bits at once.
    static constexpr auto kPairs = [] {
        std::array<std::array<char, 2>, 4096> pairs{};
        for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = {kDigits[i >> 6], kDigits[i & 63]};
        return pairs;
    }();
    std::array<std::uint64_t, 2> bits = {generator.generate(), generator.generate()};
    std::array<unsigned char, 18> bytes{};  // 16 and two zeros, for the last group of three
    std::memcpy(bytes.data(), bits.data(), 16);
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // variant 1
    char* const text = out.room(24);
    for (std::size_t i = 0, o = 0; i < 18; i += 3, o += 4) {
        const unsigned group = (unsigned{bytes[i]} << 16) | (unsigned{bytes[i + 1]} << 8) | bytes[i + 2];
        std::memcpy(text + o, kPairs[group >> 12].data(), 2);
        std::memcpy(text + o + 2, kPairs[group & 4095].data(), 2);
    }
    text[22] = text[23] = '=';  // 16 bytes end with one byte in the last group
    out.advance(text + 24);
}

// The output goes out in large writes: a device write for each piece would
// cost more than the rest.
class Chunked {
public:
    explicit Chunked(QIODevice& out) : text(kChunk + (kChunk >> 2)), out_(out) {}
    Buffer text;
    // Writes the buffer once it holds `atLeast` bytes; false once a write failed.
    bool drain(std::size_t atLeast = 0) {
        if (text.size() < atLeast) return !failed_;
        const std::string_view bytes = text.view();
        if (!failed_ && !bytes.empty() &&
            out_.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
            failed_ = true;
        text.clear();
        return !failed_;
    }
    static constexpr std::size_t kChunk = 1 << 20;

private:
    QIODevice& out_;
    bool failed_ = false;
};

// An enciphered field deciphered into its output form, a slice at a time,
// written out as the buffer fills: one value may be as long as the file,
// and its escaped form must not be held whole beside it. True when a
// control character was left out; `partly` when the field was cut short.
constexpr std::size_t kSlice = 1 << 16;

bool AppendSliced(Chunked& out, const ByteTable& table, std::string_view field, const Readable& readable,
                  bool& partly) {
    bool dropped = false;
    if (field.size() <= kSlice) {  // the buffer is drained for each record
        partly = table.appendDeciphered(out.text, field, 0, field.size(), readable, dropped) < field.size();
        return dropped;
    }
    std::size_t from = 0;
    do {
        const std::size_t to = std::min(field.size(), from + kSlice);
        const std::size_t stop = table.appendDeciphered(out.text, field, from, to, readable, dropped);
        out.drain(Chunked::kChunk);
        if (stop < to) {
            partly = true;
            return dropped;
        }
        from = to;
    } while (from < field.size());
    partly = false;
    return dropped;
}

// Whether every flag of a record's fields is false, in one comparison.
bool None(const std::array<bool, kFieldCount>& flags) {
    static constexpr std::array<bool, kFieldCount> kNone{};
    return std::memcmp(flags.data(), kNone.data(), sizeof flags) == 0;
}

// The name under which records of a class without a class line are filed.
StoreClass Unnamed(int classNo) {
    StoreClass c;
    c.number = classNo;
    c.name = "Classe " + std::to_string(classNo) + " senza riga di classe";
    return c;
}

class Writer {
public:
    Writer(const std::string& dataPath, const Warn& warn, ExportCounts& counts)
        : pictures_(dataPath), warn_(warn), counts_(counts) {}

    // A field's value, deciphered and escaped, into the XML; true when a
    // control character was left out.
    bool value(Chunked& out, CipheredRecord& record, int n) {
        return AppendSliced(out, xml_, record.fields[n], record.readable, record.partly[n]);
    }

    // Told once the entry is written, in the order the fields are written.
    void dropped(const CipheredRecord& record, const std::array<bool, kFieldCount>& dropped) {
        if (None(dropped)) return;
        for (const int n : {0, kFieldCount - 1, 1, 2, 3, 4, 5, 6, 7, 8})
            if (dropped[static_cast<std::size_t>(n)])
                warn_(Line(record) + ": il campo " + std::to_string(n) +
                      " contiene caratteri di controllo, che non sono stati esportati.");
    }

    void partly(const CipheredRecord& record) {
        if (None(record.partly)) return;  // as nearly always: one test, not ten
        for (int n = 0; n < kFieldCount; ++n)
            if (record.partly[n])
                warn_(Line(record) + ": il campo " + std::to_string(n) +
                      " non si pu\u00f2 decifrare per intero: \u00e8 stata esportata la parte decifrabile, come la "
                      "mostra il programma.");
    }

    // The picture beside the data file, or an empty name.
    std::pair<QString, QByteArray> picture(const CipheredRecord& record) {
        if (!pictures_.mayFind(record.classNo)) return {};
        name_.assign(record.fields[0]);
        name_.resize(DecifraInPlace(name_));
        const std::string file = pictures_.find(record.classNo, name_);
        if (file.empty()) return {};
        QFile in(FromFileName(file));
        if (!in.open(QIODevice::ReadOnly)) {
            warn_(Line(record) + ": l'immagine " + file + " non si pu\u00f2 leggere e non \u00e8 stata allegata.");
            return {};
        }
        QByteArray bytes = in.readAll();
        if (in.error() != QFileDevice::NoError) {
            warn_(Line(record) + ": l'immagine " + file + " non si pu\u00f2 leggere e non \u00e8 stata allegata.");
            return {};
        }
        ++counts_.pictures;
        return {FromFileName(file.substr(LastSeparator(file) + 1)), bytes};
    }

    PictureFinder pictures_;
    const ByteTable& xml_ = XmlBytes();  // asked once, not at every value
    std::string name_;                   // kept: its room serves every record
    const Warn& warn_;
    ExportCounts& counts_;
};

// The KeePass 2 XML is written by hand rather than with QXmlStreamWriter:
// the document has one fixed shape, and the general writer's cost for each
// element, some thirty an entry, made the export many times slower than
// reading the file. Values are escaped by ByteTable; every name is fixed.

// The element names of a class's fields, with their keys escaped once.
struct XmlKeys {
    explicit XmlKeys(const StoreClass& storeClass) {
        const auto places = FieldPlaces(storeClass);
        for (int n = 1; n < kFieldCount - 1; ++n) {
            const FieldPlace& place = places[n];
            const QString key = place.place == Place::UserName   ? QString("UserName")
                                : place.place == Place::Password ? QString("Password")
                                : place.place == Place::Url      ? QString("URL")
                                                                 : place.key;
            const bool secret = place.secret || place.place == Place::Password;
            open[n] =
                Piece("<String><Key>" + XmlText(key) + "</Key><Value" + (secret ? " ProtectInMemory=\"True\">" : ">"));
        }
    }
    std::array<Piece, kFieldCount> open;  // "" for the title and the notes
};

constexpr std::string_view kCloseString = "</Value></String>";

void WriteEntry(Chunked& chunked, Writer& writer, CipheredRecord& record, const XmlKeys& keys) {
    Buffer& out = chunked.text;
    std::array<bool, kFieldCount> dropped{};
    out += "<Entry><UUID>";
    AppendUuid(out);
    out += "</UUID><String><Key>Title</Key><Value>";
    dropped[0] = writer.value(chunked, record, 0);
    out += kCloseString;
    out += "<String><Key>Notes</Key><Value>";
    dropped[kFieldCount - 1] = writer.value(chunked, record, kFieldCount - 1);
    out += kCloseString;
    for (int n = 1; n < kFieldCount - 1; ++n) {
        if (!Exported(record, n)) continue;
        keys.open[n].appendTo(out);
        dropped[n] = writer.value(chunked, record, n);
        out += kCloseString;
    }
    writer.partly(record);
    writer.dropped(record, dropped);
    const auto [name, bytes] = writer.picture(record);
    if (!name.isEmpty()) {
        // The picture inside its entry: one pass over the file is enough.
        out += "<Binary><Key>";
        out += XmlText(name);
        out += "</Key><Value Compressed=\"False\">";
        const QByteArray base64 = bytes.toBase64();
        out += std::string_view(base64.data(), static_cast<std::size_t>(base64.size()));
        out += "</Value></Binary>";
    }
    out += "</Entry>";
}

// Where a record line lies in the file's buffer: its number and where it
// starts (it ends at its CR). Four bytes each while the file is below 4 GiB:
// the index of a file of short records would otherwise outweigh the file.
template <typename Offset>
struct KeptLine {
    Offset lineNo;
    Offset start;
};

constexpr std::size_t kLinesAhead = 16;

template <typename Offset>
Status ExportXmlIndexed(LineBuffer& file, const std::string& dataPath, const Catalogue& catalogue, QIODevice& out,
                        const Warn& warn, ExportCounts& counts) {
    // The record lines, still enciphered, stay where they lie in the buffer;
    // the index of each class is given its room first, so that none grows
    // twice its size.
    std::array<std::vector<KeptLine<Offset>>, kMaxClasses> lines;
    {
        std::array<std::size_t, kMaxClasses> perClass{};
        std::size_t lineNo = 0;
        for (const std::string_view line : file)
            if (lineNo++ != 0 && IsRecordLine(line)) ++perClass[static_cast<std::size_t>(ClassNumber(line))];
        for (std::size_t c = 0; c < kMaxClasses; ++c) lines[c].reserve(perClass[c]);
    }
    std::size_t lineNo = 0;
    for (auto line = file.begin(); line != file.end(); ++line, ++lineNo)
        if (lineNo != 0 && IsRecordLine(*line))
            lines[static_cast<std::size_t>(ClassNumber(*line))].push_back(
                {static_cast<Offset>(lineNo), static_cast<Offset>(line.offset(file))});
    const std::span<char> kept = file.bytes();
    Chunked chunked(out);
    Buffer& xml = chunked.text;
    // Without indentation the file is less than half as large and written
    // half again as fast; it is for a program to read.
    xml +=
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<KeePassFile><Meta><Generator>arcavo-cli</Generator><DatabaseName>Arcavo</DatabaseName></Meta>"
        "<Root><Group><UUID>";
    AppendUuid(xml);
    xml += "</UUID><Name>Arcavo</Name>";
    Writer writer(dataPath, warn, counts);
    for (int classNo = 0; classNo < kMaxClasses; ++classNo) {
        const StoreClass* known = nullptr;
        for (const auto& c : catalogue.classes)
            if (c.number == classNo) known = &c;
        const auto& found = lines[static_cast<std::size_t>(classNo)];
        if (!known && found.empty()) continue;
        const StoreClass storeClass = known ? *known : Unnamed(classNo);
        if (!known)
            warn(std::to_string(found.size()) + " record della classe " + std::to_string(classNo) +
                 ", che non ha una riga di classe, sono nel gruppo \u00ab" + storeClass.name + "\u00bb.");
        const XmlKeys keys(storeClass);
        xml += "<Group><UUID>";
        AppendUuid(xml);
        xml += "</UUID><Name>";
        XmlBytes().append(xml, storeClass.name);
        xml += "</Name>";
        for (std::size_t i = 0; i < found.size(); ++i) {
            // A class's lines lie apart among the others', too far for the
            // processor to guess: the lines a few entries on are asked for now.
            if (i + kLinesAhead < found.size()) {
                // Three cache lines: a line of some 150 bytes mostly spans three.
                const char* ahead = kept.data() + found[i + kLinesAhead].start;
                __builtin_prefetch(ahead);
                __builtin_prefetch(ahead + 64);
                __builtin_prefetch(ahead + 128);
            }
            const KeptLine<Offset>& line = found[i];
            CipheredRecord record = FieldsOf(kept.data() + line.start, kept.data() + kept.size(), line.lineNo);
            WriteEntry(chunked, writer, record, keys);
            ++counts.records;
            if (!chunked.drain(Chunked::kChunk)) return {Failure::Write, 0};
        }
        xml += "</Group>";
    }
    xml += "</Group></Root></KeePassFile>\n";
    if (!chunked.drain()) return {Failure::Write, 0};
    return {};
}

Status ExportXml(const std::string& dataPath, const Catalogue& catalogue, QIODevice& out, const Warn& warn,
                 ExportCounts& counts) {
    // Entries go by class, records of all classes are mixed in the file: the
    // file is read whole into one buffer, so that it is in memory once and
    // no line is copied (one line may be as long as the file).
    LineBuffer file;
    if (const Status read = ReadAllLines(dataPath, file); !read.ok()) return read;
    if (file.size() <= std::numeric_limits<std::uint32_t>::max())
        return ExportXmlIndexed<std::uint32_t>(file, dataPath, catalogue, out, warn, counts);
    return ExportXmlIndexed<std::uint64_t>(file, dataPath, catalogue, out, warn, counts);
}

// A CSV field in UTF-8, quoted, with the same control characters left out
// as in the XML, so that both exports hold the same.
void AppendCsvField(Buffer& row, std::string_view bytes, bool& dropped) {
    row += '"';
    dropped = CsvBytes().append(row, bytes) || dropped;
    row += '"';
}
void AppendCsvField(Chunked& out, const ByteTable& bytes, std::string_view field, const Readable& readable,
                    bool& partly, bool& dropped) {
    out.text += '"';
    dropped = AppendSliced(out, bytes, field, readable, partly) || dropped;
    out.text += '"';
}

Status ExportCsv(const std::string& dataPath, const Catalogue& catalogue, QIODevice& out, const Warn& warn,
                 ExportCounts& counts) {
    struct CsvClass {
        Piece group;                                 // UTF-8, quoted
        std::array<Piece, kFieldCount> keys;         // UTF-8, escaped, with ": "
        std::array<bool, kFieldCount> keyDropped{};  // a key that lost a control character
        int user = -1, password = -1, url = -1;      // the fields of the standard columns, -1 for none
        std::array<int, kFieldCount> noted{};        // the fields with a key, which go into the notes
        std::size_t notedCount = 0;
    };
    std::map<int, CsvClass> classes;
    std::array<const CsvClass*, kMaxClasses> byNumber{};  // a look-up a record costs no search
    const auto add = [&](const StoreClass& c) {
        CsvClass& csv = classes[c.number];
        if (c.number >= 0 && c.number < kMaxClasses) byNumber[static_cast<std::size_t>(c.number)] = &csv;
        bool dropped = false;
        Buffer group;
        AppendCsvField(group, c.name, dropped);
        std::string quoted(group.view());
        // A slash would make nested groups of one class name.
        std::replace(quoted.begin(), quoted.end(), '/', '-');
        csv.group = Piece(quoted);
        const auto keys = FieldKeys(c);
        const auto places = FieldPlaces(c);
        for (int n = 0; n < kFieldCount; ++n) {
            if (places[n].place == Place::UserName) csv.user = n;
            if (places[n].place == Place::Password) csv.password = n;
            if (places[n].place == Place::Url) csv.url = n;
        }
        // Made of a class's labels, so they have their bytes; escaped here
        // once rather than for every record.
        for (int n = 0; n < kFieldCount; ++n)
            if (const auto bytes = Utf8ToCp1252(keys[n].toStdString()); bytes && !bytes->empty()) {
                Buffer key;
                csv.keyDropped[n] = CsvBytes().append(key, *bytes + ": ");
                csv.keys[n] = Piece(key.view());
            }
        for (int n = 1; n < kFieldCount; ++n)
            if (!csv.keys[n].empty()) csv.noted[csv.notedCount++] = n;
        return &csv;
    };
    for (const auto& c : catalogue.classes) add(c);
    Writer writer(dataPath, warn, counts);
    Chunked chunked(out);
    Buffer& chunk = chunked.text;
    chunk += "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\"\r\n";
    bool failed = false;
    std::size_t lineNo = 0;
    const ByteTable& bytes = CsvBytes();  // asked once, not at every cell
    // Deciphered where the reader holds the line: no copy of a line that may
    // be as long as the file.
    const Status read = ForEachLineInPlace(dataPath, [&](std::span<char> line) {
        const std::size_t current = lineNo++;
        if (current == 0 || !IsRecordLine(std::string_view(line.data(), line.size()))) return true;
        if (failed) return false;
        CipheredRecord record = FieldsOf(line.data(), line.data() + line.size(), current);
        const CsvClass* known = byNumber[static_cast<std::size_t>(record.classNo)];
        if (!known) known = add(Unnamed(record.classNo));
        const CsvClass& csv = *known;
        std::array<bool, kFieldCount> written{};
        // The standard columns, the same fields as the XML's standard ones.
        const auto column = [&](int n) { return n < 0 || IsFixedCardText(record, n) ? -1 : n; };
        const int user = column(csv.user), password = column(csv.password), url = column(csv.url);
        const auto formulaLike = [&](int n) {
            if (n < 0 || Blank(record.fields[n])) return false;
            const char head = FirstPlain(record.fields[n]);
            return LooksLikeFormula(std::string_view(&head, 1));
        };
        // Left as they are: the import must get each value as it is stored.
        bool notesFormula = formulaLike(kFieldCount - 1);
        if (Blank(record.fields[kFieldCount - 1]))
            for (int n = 1; n < kFieldCount; ++n)
                if (!csv.keys[n].empty() && !Blank(record.fields[n]) && !IsFixedCardText(record, n)) {
                    notesFormula = LooksLikeFormula(csv.keys[n].view());
                    break;
                }
        counts.formulaLike += LooksLikeFormula(csv.group.view().substr(1)) + formulaLike(0) + formulaLike(user) +
                              formulaLike(password) + formulaLike(url) + notesFormula;
        bool dropped = false;
        const auto cell = [&](int n) {
            chunk += ',';
            if (n < 0) {
                chunk += "\"\"";
                return;
            }
            AppendCsvField(chunked, bytes, record.fields[n], record.readable, record.partly[n], dropped);
            written[n] = true;
        };
        csv.group.appendTo(chunk);
        cell(0);
        cell(user);
        cell(password);
        cell(url);
        chunk += ',';
        // The CSV import knows no fields of its own: they go into the notes,
        // one "label: value" line each, after the free text.
        chunk += '"';
        dropped = AppendSliced(chunked, bytes, record.fields[kFieldCount - 1], record.readable,
                               record.partly[kFieldCount - 1]) ||
                  dropped;
        written[kFieldCount - 1] = true;
        bool first = Blank(record.fields[kFieldCount - 1]);
        for (std::size_t k = 0; k < csv.notedCount; ++k) {
            const int n = csv.noted[k];
            const std::string_view field = record.fields[n];
            if (field.size() > kSlice) {  // it may go out in slices, before it is known whole
                if (!Exported(record, n)) continue;
                if (!first) chunk += '\n';
                first = false;
                csv.keys[n].appendTo(chunk);
                dropped = dropped || csv.keyDropped[n];
                dropped = AppendSliced(chunked, bytes, field, record.readable, record.partly[n]) || dropped;
                continue;
            }
            // Written whatever it holds and taken back when it does not go
            // out: whether a field is empty is a guess the processor gets
            // wrong too often.
            const std::size_t mark = chunk.size();
            chunk += '\n';
            chunk.shrink(mark + (first ? 0 : 1));
            csv.keys[n].appendTo(chunk);
            const bool valueDropped = AppendSliced(chunked, bytes, field, record.readable, record.partly[n]);
            const bool exported = !Blank(field) && !IsFixedCardText(record, n);
            chunk.shrink(exported ? chunk.size() : mark);
            dropped = dropped || (exported && (csv.keyDropped[n] || valueDropped));
            first = first && !exported;
        }
        for (std::size_t k = 0; k < csv.notedCount; ++k) written[csv.noted[k]] = true;
        chunk += "\"\r\n";
        for (int n = 0; n < kFieldCount; ++n)
            if (!written[n]) record.partly[n] = DecipherablePart(record.fields[n]) < record.fields[n].size();
        writer.partly(record);
        if (dropped) warn(Line(record) + ": un campo contiene caratteri di controllo, che non sono stati esportati.");
        failed = !chunked.drain(Chunked::kChunk);
        ++counts.records;
        return true;
    });
    if (!read.ok()) return read;
    if (!chunked.drain() || failed) return {Failure::Write, 0};
    return read;
}

}  // namespace

bool LooksLikeFormula(std::string_view cell) {
    return !cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos;
}

namespace {

// The labels that say what a field holds, in Italian and English, as
// NormalLabel leaves them. The first field of a class with a User, Password
// or Address label takes the entry's UserName, Password or URL; a Password
// label after that one, and a Secret label, make a protected attribute.
struct KnownLabel {
    const char* label;
    LabelRole role;
};
constexpr KnownLabel kKnownLabels[] = {
    {"utente", LabelRole::User},
    {"nome utente", LabelRole::User},
    {"id utente", LabelRole::User},
    {"codice utente", LabelRole::User},
    {"utenza", LabelRole::User},
    {"login", LabelRole::User},
    {"user", LabelRole::User},
    {"username", LabelRole::User},
    {"user name", LabelRole::User},
    {"userid", LabelRole::User},
    {"user id", LabelRole::User},
    {"account", LabelRole::User},
    {"password", LabelRole::Password},
    {"parola chiave", LabelRole::Password},
    {"parola d ordine", LabelRole::Password},
    {"parola segreta", LabelRole::Password},
    {"chiave", LabelRole::Password},
    {"pass", LabelRole::Password},
    {"passwd", LabelRole::Password},
    {"pwd", LabelRole::Password},
    {"passcode", LabelRole::Password},
    {"pin", LabelRole::Password},
    {"nr pin", LabelRole::Password},
    {"codice pin", LabelRole::Password},
    {"codice segreto", LabelRole::Password},
    {"indirizzo", LabelRole::Address},
    {"indirizzo web", LabelRole::Address},
    {"indirizzo internet", LabelRole::Address},
    {"sito", LabelRole::Address},
    {"sito web", LabelRole::Address},
    {"sito internet", LabelRole::Address},
    {"url", LabelRole::Address},
    {"link", LabelRole::Address},
    {"web", LabelRole::Address},
    {"website", LabelRole::Address},
    {"web site", LabelRole::Address},
    {"address", LabelRole::Address},
    {"web address", LabelRole::Address},
    {"home page", LabelRole::Address},
    {"homepage", LabelRole::Address},
    {"cvv", LabelRole::Secret},
    {"cvv2", LabelRole::Secret},
    {"cvc", LabelRole::Secret},
    {"cvc2", LabelRole::Secret},
    {"codice sicurezza", LabelRole::Secret},
    {"codice di sicurezza", LabelRole::Secret},
    {"security code", LabelRole::Secret},
    {"puk", LabelRole::Secret},
    {"codice puk", LabelRole::Secret},
    {"segreto", LabelRole::Secret},
    {"secret", LabelRole::Secret},
    {"risposta segreta", LabelRole::Secret},
    {"secret answer", LabelRole::Secret},
    {"otp", LabelRole::Secret},
    {"token", LabelRole::Secret},
    {"nr carta", LabelRole::Secret},
    {"numero carta", LabelRole::Secret},
    {"card number", LabelRole::Secret},
};

// Lower case without accents, every run of spaces and punctuation one space,
// none at the ends: "Parola d'Ordine:" and "PAROLA D ORDINE" are one label.
QString NormalLabel(const QString& label) {
    QString normal;
    bool gap = false;
    for (const QChar c : label.normalized(QString::NormalizationForm_D)) {
        if (c.category() == QChar::Mark_NonSpacing) continue;
        if (c.isLetterOrNumber()) {
            if (gap && !normal.isEmpty()) normal += ' ';
            gap = false;
            normal += c.toLower();
        } else {
            gap = true;
        }
    }
    return normal;
}

}  // namespace

LabelRole RoleOfLabel(std::string_view cp1252Label) {
    const QString normal = NormalLabel(Text(cp1252Label));
    for (const KnownLabel& known : kKnownLabels)
        if (normal == QLatin1String(known.label)) return known.role;
    return LabelRole::None;
}

std::array<FieldPlace, kFieldCount> FieldPlaces(const StoreClass& storeClass) {
    std::array<FieldPlace, kFieldCount> places;
    places[0].place = Place::Title;
    places[kFieldCount - 1].place = Place::Notes;
    bool user = false, password = false, address = false;
    if (storeClass.number == kCardClass) {
        places[kCardPinField].place = Place::Password;
        password = true;
    }
    for (int n = 1; n < kFieldCount - 1; ++n) {
        if (places[n].place != Place::Attribute) continue;
        switch (RoleOfLabel(storeClass.labels[n])) {
        case LabelRole::User:
            if (!std::exchange(user, true)) places[n].place = Place::UserName;
            break;
        case LabelRole::Password:
            if (!std::exchange(password, true))
                places[n].place = Place::Password;
            else
                places[n].secret = true;
            break;
        case LabelRole::Address:
            if (!std::exchange(address, true)) places[n].place = Place::Url;
            break;
        case LabelRole::Secret: places[n].secret = true; break;
        case LabelRole::None: break;
        }
    }
    QSet<QString> taken = {"Title", "UserName", "Password", "URL", "Notes"};
    for (int n = 0; n < kFieldCount; ++n) {
        if (places[n].place != Place::Attribute) continue;
        QString key = Text(storeClass.labels[n]).trimmed();
        if (key.isEmpty()) key = QString("Campo %1").arg(n);
        if (taken.contains(key)) key += QString(" (campo %1)").arg(n);
        taken.insert(key);
        places[n].key = key;
    }
    return places;
}

std::array<QString, kFieldCount> FieldKeys(const StoreClass& storeClass) {
    std::array<QString, kFieldCount> keys;
    const auto places = FieldPlaces(storeClass);
    for (int n = 0; n < kFieldCount; ++n) keys[n] = places[n].key;
    return keys;
}

Status ExportStore(const std::string& dataPath, const Catalogue& catalogue, ExportFormat format, QIODevice& out,
                   const Warn& warn, ExportCounts& counts) {
    return format == ExportFormat::KeePassXml ? ExportXml(dataPath, catalogue, out, warn, counts)
                                              : ExportCsv(dataPath, catalogue, out, warn, counts);
}

}  // namespace arcavo::cli
