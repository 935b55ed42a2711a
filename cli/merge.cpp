/*
 * Builds the Italian texts and the JSON that the check and merge commands show about conflict
 * copies; the functions return strings and leave printing to their caller. For a check,
 * ReportCopies compares the copies with the data file once, and its list then feeds both
 * ConflictsText and WithConflictsJson, so the two formats rest on the same comparison. For a
 * merge, a MergePlan made elsewhere goes to MergeText or RefusalText, and the Status of a failed
 * write goes to WriteFailureText.
 */
#include "cli/merge.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "cli/output.h"
#include "storage/system_reasons.h"

namespace arcavo::cli {

namespace {

std::string Count(std::size_t n) { return std::to_string(n); }

// The four record lines appear even at zero, while the class lines appear just when their count is
// not zero. A plan with added = 2 and nothing else gives "aggiunti: 2" followed by three lines
// ending in 0.
std::string Counts(const MergeCounts& c) {
    std::string out;
    out += "  record aggiunti dalla copia: " + Count(c.added) + "\n";
    out += "  record cambiati come nella copia: " + Count(c.changed) + "\n";
    out += "  record cancellati come nella copia: " + Count(c.deleted) + "\n";
    out += "  record cambiati in modo diverso da entrambe le parti, tenuti in tutte e due le versioni: " +
           Count(c.keptBoth) + "\n";
    if (c.classesAdded) out += "  classi aggiunte dalla copia: " + Count(c.classesAdded) + "\n";
    if (c.classesDeleted) out += "  classi cancellate come nella copia: " + Count(c.classesDeleted) + "\n";
    return out;
}

}  // namespace

// Reports keep the order of FindConflictCopies. A copy that cannot be read stays in the list with
// a failed difference.read, so a caller must test that status before using the counts.
std::vector<CopyReport> ReportCopies(const std::string& dataPath) {
    std::vector<CopyReport> reports;
    for (auto& copy : FindConflictCopies(dataPath)) {
        // The copy is moved into the report here, so the comparison below has to take the path
        // from report.copy: the loop variable has already given up its contents.
        CopyReport report{std::move(copy), {}};
        report.difference = CompareCopy(dataPath, report.copy.path);
        reports.push_back(std::move(report));
    }
    return reports;
}

// The result does not tell which of the two sources gave the date. A caller that needs the
// distinction must look at dateInName, as both the text and the JSON do.
std::string CopyDate(const ConflictCopy& copy) {
    std::string named = NamedDate(copy);
    if (!named.empty()) return named;
    return QDateTime::fromSecsSinceEpoch(copy.modifiedSeconds).toString("dd/MM/yyyy HH:mm:ss").toStdString();
}

std::string ConflictsText(const std::string& dataPath, const std::vector<CopyReport>& copies) {
    if (copies.empty()) return {};
    std::string out = "Copie in conflitto lasciate da un programma di sincronizzazione: " + Count(copies.size()) + "\n";
    for (const auto& report : copies) {
        const auto& d = report.difference;
        // A date taken from the file system is marked "data del file", since it may be the time of
        // a later write and not that of the conflict.
        out += "  " + report.copy.path + " (" + std::string(ClientName(report.copy.client)) + ", " +
               CopyDate(report.copy) + (report.copy.dateInName ? "" : ", data del file") + ")\n";
        // Without a successful read the counts and samePassword mean nothing, so the reason takes
        // their place and the loop goes on with the next copy.
        if (!d.read.ok()) {
            out += "    non si pu\u00f2 leggere (" + ReadReason(d.read) + ")\n";
            continue;
        }
        out += "    record solo nella copia: " + Count(d.onlyInCopy) + "; record diversi: " + Count(d.differ) +
               (d.samePassword ? "" : "; la copia ha un'altra password") + "\n";
    }
    out += "Ogni copia pu\u00f2 contenere modifiche che il file dati non ha. Per unirle al file dati:\n";
    // The quotes keep a path with spaces together as one argument when the line is pasted into a
    // shell.
    for (const auto& report : copies) out += "  arcavo-cli merge \"" + dataPath + "\" \"" + report.copy.path + "\"\n";
    return out;
}

// Works on the finished JSON text: it is parsed, gets one more key and is written again. Text that
// is not a JSON object parses to an empty one, so the result would then hold just
// "conflictCopies". With no copies the key is still written, as an empty array, whereas
// ConflictsText returns nothing.
std::string WithConflictsJson(const std::string& json, const std::vector<CopyReport>& copies) {
    QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
    QJsonArray list;
    for (const auto& report : copies) {
        const auto& d = report.difference;
        QJsonObject item{{"file", QString::fromStdString(report.copy.path)},
                         {"client", QString::fromStdString(std::string(ClientName(report.copy.client)))},
                         {"date", QString::fromStdString(CopyDate(report.copy))},
                         {"dateFromName", report.copy.dateInName},
                         {"readable", d.read.ok()}};
        // An item holds either the three comparison keys or "error", so a script should test
        // "readable" first.
        if (d.read.ok()) {
            item["recordsOnlyInCopy"] = qint64(d.onlyInCopy);
            item["recordsThatDiffer"] = qint64(d.differ);
            item["samePassword"] = d.samePassword;
        } else {
            item["error"] = QString::fromStdString(ReadReason(d.read));
        }
        list.append(item);
    }
    root["conflictCopies"] = list;
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

std::string MergeText(const std::string& dataPath, const std::string& copyPath, const MergePlan& plan, bool dryRun) {
    std::string out = "Unione della copia " + copyPath + " nel file dati " + dataPath +
                      (dryRun ? " (prova: nulla \u00e8 stato scritto)" : "") + ":\n";
    // With nothing to change the text ends here, without a list of zeros. The heading above has
    // already told whether this was a trial.
    if (!plan.changesStore) {
        out += "  il file dati contiene gi\u00e0 tutto quello che la copia aggiunge.\n";
        return out;
    }
    out += Counts(plan.counts);
    // Names come from the store as raw bytes, hence Shown; the paths above are inserted as they
    // are.
    for (const auto& name : plan.renamed)
        out += "  delle due versioni di un record, una si chiama ora \u00ab" + Shown(name) + "\u00bb\n";
    return out;
}

std::string RefusalText(const std::string& dataPath, const std::string& copyPath, const MergePlan& plan) {
    // Meant for a refused plan: None falls through to the empty string. The switch has no default,
    // so a compiler that checks enum switches can point out a new refusal without a text.
    switch (plan.refusal) {
    case MergeRefusal::DifferentPassword:
        return "la copia " + copyPath +
               " ha una password diversa da quella del file dati: non \u00e8 stata unita e nulla \u00e8 stato "
               "scritto. Se la copia \u00e8 tua, ripeti il comando con --different-password: il file dati tiene "
               "la sua password.";
    case MergeRefusal::TooManyClasses:
        return "il file dati e la copia insieme hanno pi\u00f9 di sette classi dell'utente: l'unione non \u00e8 "
               "stata fatta e nulla \u00e8 stato scritto. Cancella nel file dati una classe che non serve e "
               "riprova.";
    case MergeRefusal::SameFile: return "la copia " + copyPath + " \u00e8 il file dati stesso: nulla da unire.";
    case MergeRefusal::NoHeader:
        return "la prima riga del file " + dataPath + " non contiene una password valida: nulla \u00e8 stato scritto.";
    case MergeRefusal::Unreadable: {
        // The data file's status is looked at first, so if both reads failed the message names the
        // data file. If its read succeeded, the copy is taken to be the one that failed.
        const bool store = !plan.storeRead.ok();
        const Status& status = store ? plan.storeRead : plan.copyRead;
        return "il file " + (store ? dataPath : copyPath) + " non si pu\u00f2 leggere (" + ReadReason(status) +
               "): nulla \u00e8 stato scritto.";
    }
    case MergeRefusal::None: break;
    }
    return {};
}

std::string WriteFailureText(const std::string& dataPath, const Status& status) {
    std::string why;
    // The reason has three sources: a fixed clause for Stale, FailureClause for the lock and
    // ownership cases, and the system error code for the rest. It ends up inside parentheses, so
    // it must be a clause without a full stop.
    switch (status.failure) {
    case Failure::Stale: why = "il file \u00e8 cambiato mentre veniva unito (un altro programma)"; break;
    case Failure::Busy:
    case Failure::Linked:
    case Failure::Owner: why = FailureClause(status); break;
    case Failure::None:
    case Failure::Open:
    case Failure::NotAFile:
    case Failure::Read:
    case Failure::Write:
    case Failure::Sync:
    case Failure::Rename:
    case Failure::Missing:
    case Failure::Exists:
    case Failure::Attributes:
    case Failure::LockFile:
    case Failure::OtherStore: why = SystemReason(status.error); break;
    }
    return "il file dati " + dataPath + " non si pu\u00f2 riscrivere (" + why +
           "): \u00e8 rimasto com'era e la copia non \u00e8 stata toccata. Riprova.";
}

}  // namespace arcavo::cli
