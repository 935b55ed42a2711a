/*
 * Finds conflict copies beside the data file and takes the user through them one at a time. Tell
 * loops over the copies, Offer compares one with the data file and asks, Merge has the storage
 * layer join the two, and then Reload and SayResult bring the window and the user up to date. A
 * step that fails tells the user and returns, a refused offer just returns, and Tell goes on to
 * the next copy while the session stays connected.
 */
#include "shell/conflict_notice.h"

#include <QComboBox>
#include <QDateTime>

#include "classes/catalogue.h"
#include "records/layouts.h"
#include "shell/controls.h"
#include "shell/file_messages.h"
#include "shell/session.h"
#include "shell/titles.h"
#include "shell/window.h"
#include "storage/conflicts.h"
#include "storage/cp1252.h"
#include "storage/merge.h"

namespace {

const QString kTitle = title::kConflictCopy;

// The date NamedDate gives wins; the modification time, shown in local time, stands in only when
// that is empty.
QString DateOf(const arcavo::ConflictCopy& copy) {
    const std::string named = arcavo::NamedDate(copy);
    if (!named.empty()) return QString::fromStdString(named);
    return QDateTime::fromSecsSinceEpoch(copy.modifiedSeconds).toString("dd/MM/yyyy HH:mm:ss");
}

}  // namespace

void ConflictNotice::Tell() {
    // A merge reloads the window, which must not tell again from inside.
    if (telling_ || !session.Connected() || f.shared.DataPath.empty()) return;
    // Stays set through the whole loop, message boxes included, so a nested call returns at once
    // and cannot start a second round.
    telling_ = true;
    for (const auto& copy : arcavo::FindConflictCopies(f.shared.DataPath)) {
        // The path is noted before the offer, so a copy that was refused or could not be read is
        // not offered again by this object.
        if (!told_.insert(copy.path).second) continue;
        Offer(copy);
        // The session may end while a question is open. Copies not reached are not in told_ yet,
        // so a later call can still offer them.
        if (!session.Connected()) break;
    }
    telling_ = false;
}

void ConflictNotice::Offer(const arcavo::ConflictCopy& copy) {
    const arcavo::CopyDifference difference = arcavo::CompareCopy(f.shared.DataPath, copy.path);
    if (!difference.read.ok()) {
        fileMessages.SayReadFailed(difference.read,
                                   QString("La copia in conflitto\r\n%1\r\nnon \u00e8 stata confrontata con il "
                                           "file dati; nulla \u00e8 stato scritto.")
                                       .arg(Shown(copy.path)));
        return;
    }
    // The first arg call fills %1 to %3 together; each later one fills the lowest marker left, so
    // onlyInCopy lands in %4 and differ in %5. Keep the calls in that order.
    QString text =
        QString(
            "Accanto al file dati c'\u00e8 una copia in conflitto, lasciata da %1 quando due computer "
            "hanno cambiato il file nello stesso tempo:\r\n%2\r\ndel %3.\r\n"
            "Contiene %4 record che il file dati non ha e %5 record con il nome di un record del file "
            "dati ma con valori diversi.\r\n")
            .arg(QString::fromStdString(std::string(arcavo::ClientName(copy.client))), Shown(copy.path), DateOf(copy))
            .arg(difference.onlyInCopy)
            .arg(difference.differ);
    if (!difference.samePassword) text += "Attenzione: la copia ha una password diversa da quella del file dati.\r\n";
    text +=
        "Unirla ora al file dati? I record aggiunti, cambiati o cancellati sull'altro computer entrano nel file "
        "dati, quelli cambiati da tutte e due le parti restano in due versioni; poi la copia viene tolta.\r\n"
        "Con No la copia resta dov'\u00e8 e il programma te la ricorda alla prossima apertura.";
    if (f.Say(text, kTitle, Icon::Warning, Buttons::YesNo, Answer::No) != Answer::Yes) return;
    // Asked only when the passwords differ, as a second consent: a file with another password may
    // be someone else's archive.
    if (!difference.samePassword &&
        f.Say("La copia ha una password diversa da quella del file dati.\r\n"
              "\u00c8 davvero una copia del tuo archivio? Se la unisci, il file dati tiene la sua password.",
              kTitle, Icon::Warning, Buttons::YesNo, Answer::No) != Answer::Yes)
        return;
    // True is passed only after both questions got a Yes, so the merge may cross passwords only
    // with that consent.
    Merge(copy, !difference.samePassword);
}

void ConflictNotice::Merge(const arcavo::ConflictCopy& copy, bool differentPassword) {
    const arcavo::MergeResult result =
        arcavo::MergeCopy(f.shared.DataPath, copy.path, {.allowDifferentPassword = differentPassword});
    const arcavo::MergePlan& plan = result.plan;
    // Each refusal returns before the window is touched, so only a merge that was planned and
    // written reaches Reload.
    if (plan.refusal == arcavo::MergeRefusal::Unreadable) {
        // If the data file was read without trouble, the failed read is the copy's, and that is
        // the status to report.
        fileMessages.SayReadFailed(plan.storeRead.ok() ? plan.copyRead : plan.storeRead,
                                   "La copia non \u00e8 stata unita; nulla \u00e8 stato scritto.");
        return;
    }
    if (plan.refusal == arcavo::MergeRefusal::TooManyClasses) {
        f.Say(
            "Il file dati e la copia insieme hanno pi\u00f9 di sette classi dell'utente.\r\n"
            "La copia non \u00e8 stata unita e nulla \u00e8 stato scritto: cancella una classe che non serve e "
            "riprova alla prossima apertura.",
            kTitle, Icon::Warning);
        return;
    }
    // Catches the refusals that have no text of their own above.
    if (!plan.ok()) {
        f.Say("La copia non si pu\u00f2 unire al file dati: nulla \u00e8 stato scritto.", kTitle, Icon::Warning);
        return;
    }
    if (!result.write.ok()) {
        fileMessages.SayWriteFailed(result.write);
        return;
    }
    fileMessages.NoteOldBackup(result.write);
    // Comes before the result message, so the user reads it over a window already brought up to
    // date.
    Reload();
    SayResult(copy, result);
}

void ConflictNotice::SayResult(const arcavo::ConflictCopy& copy, const arcavo::MergeResult& result) {
    const arcavo::MergeCounts& c = result.plan.counts;
    QString text = QString(
                       "La copia \u00e8 stata unita al file dati: %1 record aggiunti, %2 cambiati, %3 cancellati, "
                       "%4 tenuti in due versioni.\r\n")
                       .arg(c.added)
                       .arg(c.changed)
                       .arg(c.deleted)
                       .arg(c.keptBoth);
    // The names are code page 1252 bytes, while fromStdString expects UTF-8: a lone byte 0xE8
    // would be lost without the conversion.
    for (const auto& name : result.plan.renamed)
        text += QString("Delle due versioni di un record, una ora si chiama \u00ab%1\u00bb.\r\n")
                    .arg(QString::fromStdString(arcavo::Cp1252ToUtf8(name)));
    // A copy still in place gets one of two reasons. With copyRemoved false and unplaced 2, the
    // text speaks of 2 damaged lines; with unplaced 0, it asks the user to remove the copy by
    // hand.
    if (result.copyRemoved)
        text += "La copia \u00e8 stata tolta.";
    else if (result.plan.unplaced > 0)
        text += QString(
                    "La copia\r\n%1\r\n\u00e8 rimasta: contiene %2 righe danneggiate che il programma non sa "
                    "portare nel file dati.")
                    .arg(Shown(copy.path))
                    .arg(result.plan.unplaced);
    else
        text += QString("La copia\r\n%1\r\nnon si \u00e8 potuta togliere: toglila tu, l'unione \u00e8 fatta.")
                    .arg(Shown(copy.path));
    f.Say(text, kTitle, Icon::Information);
}

void ConflictNotice::Reload() {
    layouts.ResetView();
    f.Cbox2->clear();
    f.Cbox1->clear();
    catalogue.Syncro();
    // Qt selects the first entry added to an empty combo box and copies its text into the edit
    // field, so the field is blanked after Syncro, not before.
    f.Cbox1->setEditText("");
}
