#include "storage/merge.h"

#include <cerrno>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "storage/cipher.h"
#include "storage/dataformat.h"
#include "storage/filesystem.h"

namespace arcavo {

namespace {

// One side's lines, each with its identity and, for a record, its class's key.
struct Side {
    std::vector<std::string> lines;
    std::vector<IdentifiedLine> kinds;
    std::vector<std::uint64_t> classKeys;  // per line: a record's class key, a class line's own key
    std::vector<std::string> templates;
    std::size_t firstRecordLine = 0;
    std::unordered_set<LineId> ids;
    Status read;
};

Status Load(const std::string& path, Side& side, FileStamp* stamp = nullptr) {
    side.read = ReadAllLines(path, side.lines, stamp);
    if (!side.read.ok()) return side.read;
    LineIdentifier identifier;
    side.firstRecordLine = side.lines.size();
    for (std::size_t i = 0; i < side.lines.size(); ++i) {
        const IdentifiedLine line = identifier.take(side.lines[i]);
        side.kinds.push_back(line);
        if (line.kind == LineKind::Record && side.firstRecordLine == side.lines.size()) side.firstRecordLine = i;
        if (line.kind == LineKind::Class)
            side.classKeys.push_back(LineIdentifier::TemplateKey(identifier.templates().back()));
        else
            side.classKeys.push_back(line.kind == LineKind::Record ? identifier.classKey(line.classNo) : 0);
        if (line.id) side.ids.insert(line.id);
    }
    side.templates = identifier.templates();
    return side.read;
}

// The record's name field as a key within its class.
std::uint64_t NameKey(std::string_view line, std::uint64_t classKey) {
    return Hash64(RecordNameField(line), classKey ^ 0x4e616d654b6579ULL);
}

// The line with its name followed by the conflict suffix, or nothing when
// no suffix fits the cipher.
std::optional<std::string> Renamed(const std::string& line) {
    const std::string_view field = RecordNameField(line);
    if (!Decipherable(field)) return std::nullopt;
    const std::string name = Decifra(field);
    for (const std::string_view suffix :
         {kConflictSuffix, std::string_view(" (conflitto)"), std::string_view(" (2)")}) {
        const std::string longer = name + std::string(suffix);
        if (FirstUncipherable(longer)) continue;
        return line.substr(0, 1) + Cifra(longer) + line.substr(1 + field.size());
    }
    return std::nullopt;
}

bool SamePassword(const std::string& a, const std::string& b) {
    const auto pa = HeaderPassword(a);
    const auto pb = HeaderPassword(b);
    return pa && pb && *pa == *pb;
}

// A kept line that is on one side only, with what the merge knows of it.
struct OneSided {
    bool fromCopy = false;
    std::size_t lineNo = 0;
    LineId id = 0;
    std::uint64_t classKey = 0;
    long long changedMs = 0;  // when it was last added or put in place, when known
    LineId predecessor = 0;   // the line it replaced, when a journal says
};

}  // namespace

MergePlan PlanMerge(const std::string& storePath, const std::string& copyPath, const MergeOptions& options) {
    MergePlan plan;
    const long long now = options.nowMs ? options.nowMs : NowMs();
    Side store, copy;
    plan.storeRead = Load(storePath, store, &plan.storeStamp);
    plan.copyRead = Load(copyPath, copy);
    if (!plan.storeRead.ok() || !plan.copyRead.ok()) {
        plan.refusal = MergeRefusal::Unreadable;
        return plan;
    }
    if (ResolvedPath(storePath) == ResolvedPath(copyPath)) {
        plan.refusal = MergeRefusal::SameFile;
        return plan;
    }
    if (store.lines.empty() || !HeaderPassword(store.lines[0])) {
        plan.refusal = MergeRefusal::NoHeader;
        return plan;
    }
    if (!options.allowDifferentPassword && (copy.lines.empty() || !SamePassword(store.lines[0], copy.lines[0])))
        plan.refusal = MergeRefusal::DifferentPassword;

    const LineHistory history = ReadLineHistory(storePath, now);
    std::unordered_map<LineId, LineHistory::Replacement> replaced;  // by the line put in place: the latest
    for (const auto& r : history.replacements) {
        auto [it, fresh] = replaced.try_emplace(r.to, r);
        if (!fresh && r.timeMs >= it->second.timeMs) it->second = r;
    }

    // Which lines stay. A line both sides hold stays; a line one side holds
    // stays unless a journal's latest word on it is that it was removed.
    std::vector<bool> keepStore(store.lines.size(), true), takeCopy(copy.lines.size(), false);
    std::vector<OneSided> oneSided;
    const auto note = [&](bool fromCopy, std::size_t i, const Side& side) {
        OneSided one{fromCopy, i, side.kinds[i].id, side.classKeys[i], 0, 0};
        if (const auto* latest = history.find(one.id)) one.changedMs = latest->timeMs;
        if (const auto it = replaced.find(one.id); it != replaced.end()) one.predecessor = it->second.from;
        oneSided.push_back(one);
    };
    for (std::size_t i = 1; i < store.lines.size(); ++i) {
        const LineId id = store.kinds[i].id;
        if (!id || copy.ids.contains(id)) continue;
        if (history.removed(id))
            keepStore[i] = false;
        else if (store.kinds[i].kind == LineKind::Record)
            note(false, i, store);
    }
    for (std::size_t i = 1; i < copy.lines.size(); ++i) {
        const auto& kind = copy.kinds[i];
        if (kind.id && store.ids.contains(kind.id)) continue;
        if (!kind.id) {
            // A damaged line: carried only when the store has it already.
            if (std::find(store.lines.begin(), store.lines.end(), copy.lines[i]) == store.lines.end()) ++plan.unplaced;
            continue;
        }
        if (history.removed(kind.id)) continue;
        if (kind.kind == LineKind::Record &&
            kind.classNo >= kBuiltinClasses + static_cast<int>(copy.templates.size())) {
            ++plan.unplaced;  // a record of a class the copy does not define
            continue;
        }
        takeCopy[i] = true;
        if (kind.kind == LineKind::Record) note(true, i, copy);
    }

    // Both sides changed one record: the versions that came from one line,
    // or bear one name in one class. The one changed last keeps the name.
    std::map<std::pair<int, std::uint64_t>, std::vector<std::size_t>> groups;
    for (std::size_t k = 0; k < oneSided.size(); ++k) {
        const OneSided& one = oneSided[k];
        const Side& side = one.fromCopy ? copy : store;
        if (one.predecessor)
            groups[{0, one.predecessor}].push_back(k);
        else
            groups[{1, NameKey(side.lines[one.lineNo], one.classKey)}].push_back(k);
    }
    std::unordered_map<std::size_t, std::string> renamedStore, renamedCopy;
    std::unordered_set<std::size_t> inConflict;
    for (const auto& [key, members] : groups) {
        const bool both = std::any_of(members.begin(), members.end(), [&](auto k) { return oneSided[k].fromCopy; }) &&
                          std::any_of(members.begin(), members.end(), [&](auto k) { return !oneSided[k].fromCopy; });
        if (!both) continue;
        const std::size_t winner = *std::max_element(members.begin(), members.end(), [&](auto a, auto b) {
            const OneSided &x = oneSided[a], &y = oneSided[b];
            return x.changedMs != y.changedMs ? x.changedMs < y.changedMs : x.id > y.id;
        });
        for (const std::size_t k : members) {
            inConflict.insert(k);
            if (k == winner) continue;
            const OneSided& one = oneSided[k];
            const Side& side = one.fromCopy ? copy : store;
            const auto renamed = Renamed(side.lines[one.lineNo]);
            ++plan.counts.keptBoth;
            if (!renamed) continue;  // the two keep one name: both are there all the same
            plan.renamed.push_back(Decifra(RecordNameField(*renamed)));
            plan.events.push_back({now, JournalOp::Replaced, one.id, LineIdentifier::RecordId(*renamed, one.classKey)});
            (one.fromCopy ? renamedCopy : renamedStore)[one.lineNo] = *renamed;
        }
    }

    // What the copy's side did to the store, counted.
    std::unordered_set<LineId> changedAway;  // store lines the copy's side replaced by a version taken
    for (std::size_t k = 0; k < oneSided.size(); ++k) {
        const OneSided& one = oneSided[k];
        if (!one.fromCopy || inConflict.contains(k)) continue;
        if (one.predecessor && store.ids.contains(one.predecessor) && !copy.ids.contains(one.predecessor)) {
            ++plan.counts.changed;
            changedAway.insert(one.predecessor);
        } else {
            ++plan.counts.added;
        }
    }
    for (std::size_t i = 1; i < store.lines.size(); ++i)
        if (!keepStore[i] && store.kinds[i].kind == LineKind::Record && !changedAway.contains(store.kinds[i].id))
            ++plan.counts.deleted;

    // The classes: the store's in their order, then those only the copy has.
    // A class a journal says was deleted goes, unless a record of it stays.
    std::unordered_set<std::uint64_t> usedKeys;
    for (std::size_t i = 1; i < store.lines.size(); ++i)
        if (keepStore[i] && store.kinds[i].kind == LineKind::Record) usedKeys.insert(store.classKeys[i]);
    for (std::size_t i = 1; i < copy.lines.size(); ++i)
        if (takeCopy[i] && copy.kinds[i].kind == LineKind::Record) usedKeys.insert(copy.classKeys[i]);
    std::unordered_map<std::uint64_t, int> classNumber;
    std::vector<std::string> classRegion;
    const auto addClass = [&](const Side& side, std::size_t i) {
        if (!classNumber.try_emplace(side.classKeys[i], kBuiltinClasses + static_cast<int>(classNumber.size())).second)
            return;  // a second class of the same definition: its records join the first
        classRegion.push_back(side.lines[i]);
    };
    for (std::size_t i = 1; i < store.firstRecordLine; ++i) {
        if (store.kinds[i].kind != LineKind::Class) {
            classRegion.push_back(store.lines[i]);  // a line the catalogue passes over stays where it was
            continue;
        }
        if (!keepStore[i] && !usedKeys.contains(store.classKeys[i])) {
            ++plan.counts.classesDeleted;
            continue;
        }
        addClass(store, i);
    }
    for (std::size_t i = 1; i < copy.firstRecordLine; ++i) {
        if (copy.kinds[i].kind != LineKind::Class || classNumber.contains(copy.classKeys[i])) continue;
        if (!takeCopy[i] && !usedKeys.contains(copy.classKeys[i])) continue;
        addClass(copy, i);
        ++plan.counts.classesAdded;
    }
    if (classNumber.size() > static_cast<std::size_t>(kMaxClasses - kBuiltinClasses))
        plan.refusal = MergeRefusal::TooManyClasses;
    // A record line of the copy's class that the merge numbers anew.
    const auto renumbered = [&](std::string line, std::uint64_t key, int classNo) {
        if (classNo < kBuiltinClasses) return line;
        const auto it = classNumber.find(key);
        if (it != classNumber.end()) line[0] = ClassChar(std::min(it->second, kMaxClasses - 1));
        return line;
    };

    plan.lines.push_back(store.lines[0]);
    plan.lines.insert(plan.lines.end(), classRegion.begin(), classRegion.end());
    for (std::size_t i = store.firstRecordLine; i < store.lines.size(); ++i) {
        if (!keepStore[i]) continue;
        const auto& kind = store.kinds[i];
        std::string line = renamedStore.contains(i) ? renamedStore[i] : store.lines[i];
        plan.lines.push_back(kind.kind == LineKind::Record
                                 ? renumbered(std::move(line), store.classKeys[i], kind.classNo)
                                 : std::move(line));
    }
    for (std::size_t i = copy.firstRecordLine; i < copy.lines.size(); ++i) {
        if (!takeCopy[i] || copy.kinds[i].kind != LineKind::Record) continue;
        std::string line = renamedCopy.contains(i) ? renamedCopy[i] : copy.lines[i];
        plan.lines.push_back(renumbered(std::move(line), copy.classKeys[i], copy.kinds[i].classNo));
    }
    plan.changesStore = plan.lines != store.lines;
    return plan;
}

MergeResult MergeCopy(const std::string& storePath, const std::string& copyPath, const MergeOptions& options) {
    MergeResult result;
    result.plan = PlanMerge(storePath, copyPath, options);
    const MergePlan& plan = result.plan;
    if (!plan.ok()) return result;
    if (plan.changesStore) {
        const JournalOverride renames(storePath, plan.events);
        result.write = Rewrite(storePath, plan.lines, &plan.storeStamp);
        if (!result.write.ok()) return result;
    }
    std::vector<std::string> back;
    const Status reread = ReadAllLines(storePath, back);
    result.verified = reread.ok() && back == plan.lines;
    if (!result.verified) {
        result.removal = reread.ok() ? Status{Failure::Stale, 0, false} : reread;
        return result;
    }
    if (plan.unplaced > 0) return result;
    if (Fs().unlink(copyPath) == 0)
        result.copyRemoved = true;
    else
        result.removal = Status{Failure::Rename, errno, false};
    return result;
}

CopyDifference CompareCopy(const std::string& storePath, const std::string& copyPath) {
    CopyDifference difference;
    Side store, copy;
    difference.read = Load(storePath, store);
    if (difference.read.ok()) difference.read = Load(copyPath, copy);
    if (!difference.read.ok()) return difference;
    difference.samePassword =
        !store.lines.empty() && !copy.lines.empty() && SamePassword(store.lines[0], copy.lines[0]);
    std::unordered_set<std::uint64_t> names;
    for (std::size_t i = 1; i < store.lines.size(); ++i)
        if (store.kinds[i].kind == LineKind::Record) names.insert(NameKey(store.lines[i], store.classKeys[i]));
    for (std::size_t i = 1; i < copy.lines.size(); ++i) {
        if (copy.kinds[i].kind != LineKind::Record || store.ids.contains(copy.kinds[i].id)) continue;
        if (names.contains(NameKey(copy.lines[i], copy.classKeys[i])))
            ++difference.differ;
        else
            ++difference.onlyInCopy;
    }
    return difference;
}

}  // namespace arcavo
