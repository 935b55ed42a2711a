/*
 * Recognises copies of a data file by name: the stem and extension are taken off a file name, what
 * lies between is lowercased and tried against one matcher per client, and the first match sets
 * the client and the date parts. The folder search runs that test on the names listed and asks the
 * disk about a file only once its name has matched. A matcher may leave parts filled in the
 * caller's record even when it fails, so the parser clears the record before the last one.
 */
#include "storage/conflicts.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "storage/datafile.h"
#include "storage/filesystem.h"
#include "storage/folder_names.h"

namespace arcavo {

namespace {

// Changes ASCII letters only, whatever the locale: the bytes of a longer UTF-8 character are all
// 0x80 or above and pass through.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Takes exactly `count` digits, with no sign or space: "05" gives 5. On a failure `value` may hold
// the digits before the bad one, as "2x" leaves 2.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// The day is held to 1..31 whatever the month.
bool ValidDate(const ConflictCopy& c) {
    return c.year >= 1970 && c.month >= 1 && c.month <= 12 && c.day >= 1 && c.day <= 31;
}

// Second 60 is a leap second. No lower bounds are needed, since Digits never gives a negative
// number.
bool ValidTime(const ConflictCopy& c) { return c.hour <= 23 && c.minute <= 59 && c.second <= 60; }

// "YYYYMMDD-HHMMSS" at `at`, a real day and time.
bool CompactStamp(std::string_view text, std::size_t at, ConflictCopy& c) {
    // The length is tested first, which keeps text[at + 8] inside the text. In "20261225-011005"
    // the month is at 4, the day at 6, the dash at 8 and the hour at 9.
    return text.size() >= at + 15 && Digits(text, at, 4, c.year) && Digits(text, at + 4, 2, c.month) &&
           Digits(text, at + 6, 2, c.day) && text[at + 8] == '-' && Digits(text, at + 9, 2, c.hour) &&
           Digits(text, at + 11, 2, c.minute) && Digits(text, at + 13, 2, c.second) && ValidDate(c) && ValidTime(c);
}

// "YYYY-MM-DD" at `at`.
bool IsoDate(std::string_view text, std::size_t at, ConflictCopy& c) {
    // What follows the ten characters is not looked at; the caller checks it.
    return text.size() >= at + 10 && Digits(text, at, 4, c.year) && text[at + 4] == '-' &&
           Digits(text, at + 5, 2, c.month) && text[at + 7] == '-' && Digits(text, at + 8, 2, c.day) && ValidDate(c);
}

// Syncthing: ".sync-conflict-YYYYMMDD-HHMMSS-" and seven characters of the
// device's identity (base 32: letters and 2..7).
bool Syncthing(std::string_view middle, ConflictCopy& c) {
    constexpr std::string_view kTag = ".sync-conflict-";
    // The tag has 15 characters, so a match has exactly 38; the fixed positions read below are
    // then in range.
    if (middle.size() != kTag.size() + 15 + 1 + 7 || !middle.starts_with(kTag)) return false;
    if (!CompactStamp(middle, kTag.size(), c) || middle[kTag.size() + 15] != '-') return false;
    for (const char ch : middle.substr(kTag.size() + 16))
        if (!((ch >= 'a' && ch <= 'z') || (ch >= '2' && ch <= '7'))) return false;
    return true;
}

// Nextcloud's desktop client since 3.0: " (conflicted copy YYYY-MM-DD HHMMSS)".
bool Nextcloud(std::string_view middle, ConflictCopy& c) {
    constexpr std::string_view kTag = " (conflicted copy ";
    // 17 is the date, a space and six digits of time. A name with the date alone, or with " (1)"
    // after it, fails here and is left to the Dropbox matcher.
    if (middle.size() != kTag.size() + 17 + 1 || !middle.starts_with(kTag) || middle.back() != ')') return false;
    const std::size_t at = kTag.size();
    return IsoDate(middle, at, c) && middle[at + 10] == ' ' && Digits(middle, at + 11, 2, c.hour) &&
           Digits(middle, at + 13, 2, c.minute) && Digits(middle, at + 15, 2, c.second) && ValidTime(c);
}

// ownCloud's client, and Nextcloud's before 3.0: "_conflict-YYYYMMDD-HHMMSS".
bool OwnCloud(std::string_view middle, ConflictCopy& c) {
    constexpr std::string_view kTag = "_conflict-";
    return middle.size() == kTag.size() + 15 && middle.starts_with(kTag) && CompactStamp(middle, kTag.size(), c);
}

// Dropbox: " (<who>'s conflicted copy YYYY-MM-DD)", in Italian
// " (copia in conflitto di <who> YYYY-MM-DD)", maybe with " (1)" inside.
bool Dropbox(std::string_view middle, ConflictCopy& c) {
    // At least one character must stand between " (" and ")".
    if (middle.size() < 4 || !middle.starts_with(" (") || middle.back() != ')') return false;
    if (middle.find("conflicted copy") == std::string_view::npos &&
        middle.find("copia in conflitto") == std::string_view::npos)
        return false;
    // <who> has no fixed length, so each position is tried and the first valid date wins: in "
    // (mario's conflicted copy 2026-12-25)" it is at 26. Each try fills a record of its own, so
    // half a date never reaches `c`.
    for (std::size_t at = 2; at + 10 <= middle.size(); ++at) {
        ConflictCopy dated;
        if (IsoDate(middle, at, dated)) {
            c.year = dated.year;
            c.month = dated.month;
            c.day = dated.day;
            c.dateInName = true;
            break;
        }
    }
    // The wording is enough: without a date this still matches, with `dateInName` left false.
    return true;
}

}  // namespace

std::optional<ConflictCopy> ParseConflictName(std::string_view name, std::string_view dataName) {
    // The last dot counts: "a.b.dla" has the stem "a.b".
    const auto dot = dataName.rfind('.');
    const std::string_view stem = dot == std::string_view::npos ? dataName : dataName.substr(0, dot);
    const std::string_view extension = dot == std::string_view::npos ? std::string_view() : dataName.substr(dot);
    // An empty stem would fit the start of every name. The length test turns away the data file
    // itself and keeps stem and extension from overlapping, so the subtraction below cannot wrap.
    if (stem.empty() || name.size() <= stem.size() + extension.size()) return std::nullopt;
    if (!SameNameIgnoringCase(name.substr(0, stem.size()), stem) ||
        !SameNameIgnoringCase(name.substr(name.size() - extension.size()), extension))
        return std::nullopt;
    // For "Custa.dla", "Custa_conflict-20261225-011005.dla" leaves "_conflict-20261225-011005".
    const std::string middle = Lower(name.substr(stem.size(), name.size() - stem.size() - extension.size()));
    ConflictCopy copy;
    bool stamped = true;
    // The exact patterns go first: a Nextcloud name also holds "conflicted copy", and the Dropbox
    // matcher would take it and lose its time.
    if (Syncthing(middle, copy))
        copy.client = SyncClient::Syncthing;
    else if (Nextcloud(middle, copy))
        copy.client = SyncClient::Nextcloud;
    else if (OwnCloud(middle, copy))
        copy.client = SyncClient::OwnCloud;
    else
        stamped = false;
    if (stamped) {
        copy.dateInName = copy.timeInName = true;
    } else {
        copy = ConflictCopy{};  // a pattern that did not match may have filled a part
        if (!Dropbox(middle, copy)) return std::nullopt;
        copy.client = SyncClient::Dropbox;
    }
    copy.name = std::string(name);
    return copy;
}

std::vector<ConflictCopy> FindConflictCopies(const std::string& dataPath) {
    // A data path that is a link leads to another folder, and the copies lie beside the real file.
    const std::string target = ResolvedPath(dataPath);
    const auto slash = LastSeparator(target);
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string dataName = slash == std::string::npos ? target : target.substr(slash + 1);
    std::vector<std::string> names;
    std::vector<ConflictCopy> copies;
    // A folder that cannot be listed gives the same empty result as one without copies.
    if (Fs().listFolder(folder, names) != 0) return copies;
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        auto copy = ParseConflictName(name, dataName);
        if (!copy) continue;
        copy->path = folder + name;
        FileInfo st{};
        // A file gone since the listing, or a link that leads nowhere, is left out without an
        // error.
        if (Fs().stat(copy->path, &st) != 0 || !S_ISREG(st.st_mode)) continue;
        copy->modifiedSeconds = static_cast<long long>(st.st_mtim.tv_sec);
        copies.push_back(std::move(*copy));
    }
    return copies;
}

std::string NamedDate(const ConflictCopy& copy) {
    if (!copy.dateInName) return {};
    char text[32];
    if (copy.timeInName)
        std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", copy.day, copy.month, copy.year, copy.hour,
                      copy.minute, copy.second);
    else
        std::snprintf(text, sizeof text, "%02d/%02d/%04d", copy.day, copy.month, copy.year);
    return text;
}

std::string_view ClientName(SyncClient client) {
    switch (client) {
    case SyncClient::Syncthing: return "Syncthing";
    case SyncClient::Nextcloud: return "Nextcloud";
    // Both names, because the pattern alone does not tell the two clients apart.
    case SyncClient::OwnCloud: return "ownCloud/Nextcloud";
    case SyncClient::Dropbox: return "Dropbox";
    }
    return {};
}

}  // namespace arcavo
