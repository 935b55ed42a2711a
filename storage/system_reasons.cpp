/*
 * Turns an errno value or a failed Status into an Italian clause that a caller sets inside its own
 * sentence. SystemReason is the base table; FolderReason rewords a few of its codes for a folder
 * and hands the rest on. FailureClause picks by the kind of failure first and comes back to the
 * table where the system's error number tells the reason. ReadReason sets apart the case of
 * something that is not a regular file. The functions keep no state.
 */
#include "storage/system_reasons.h"

#include <cerrno>

#include "storage/datafile.h"
#include "storage/filesystem.h"  // the error numbers its Windows side adds

namespace arcavo {

std::string SystemReason(int error) {
    switch (error) {
    case 0:
    // A failure that carries no error number arrives here as 0 and shares the wording of EIO, so
    // that a message does not end in "codice 0".
    case EIO: return "il disco ha dato un errore di lettura o scrittura";
    case ENOSPC: return "il disco \u00e8 pieno";
    case EDQUOT: return "lo spazio concesso sul disco \u00e8 esaurito";
    case EROFS: return "il disco \u00e8 di sola lettura";
    case EACCES:
    case EPERM: return "manca il permesso";
    case ENOENT: return "il file non si trova pi\u00f9 al suo posto";
    case EEXIST: return "c'\u00e8 gi\u00e0 un file con lo stesso nome";
    case EISDIR: return "al suo posto c'\u00e8 una cartella";
    case ENOTDIR: return "una parte del percorso non \u00e8 una cartella";
    case ENAMETOOLONG: return "il nome del file \u00e8 troppo lungo";
    case ELOOP: return "il percorso passa per troppi collegamenti";
    case EMFILE:
    case ENFILE: return "ci sono troppi file aperti";
    case EFBIG: return "il file \u00e8 troppo grande";
    case ENOMEM: return "la memoria non basta";
    case EBUSY:
    case ETXTBSY: return "il file \u00e8 in uso";
    // EWOULDBLOCK has this same value on Linux; a case of its own would be a duplicate label
    // there.
    case EAGAIN: return "il file \u00e8 momentaneamente occupato";
    case EINTR: return "l'operazione \u00e8 stata interrotta";
    case EXDEV: return "il file e la sua destinazione sono su dischi diversi";
    case ENXIO:
    case ENODEV: return "il dispositivo non \u00e8 disponibile";
    case ESTALE: return "il file su disco di rete non \u00e8 pi\u00f9 valido";
    case ETIMEDOUT: return "il disco non ha risposto in tempo";
    case EINVAL: return "l'operazione non \u00e8 possibile su questo file";
    case ENOTSUP: return "il disco non consente l'operazione";
    default: return "il sistema ha rifiutato l'operazione (codice " + std::to_string(error) + ")";
    }
}

std::string FolderReason(int error) {
    // These codes read differently when the folder is the subject: ENOENT gives "la cartella non
    // esiste" here, but "il file non si trova più al suo posto" in the general table.
    switch (error) {
    case ENOENT: return "la cartella non esiste";
    case ENOTDIR: return "il nome scelto non \u00e8 una cartella";
    case EACCES:
    case EPERM: return "non si ha il permesso di scrivere nella cartella";
    case EROFS: return "la cartella \u00e8 su un disco di sola lettura";
    default: return SystemReason(error);
    }
}

// No default: the compiler names a Failure that has no words yet.
std::string FailureClause(const Status& status, std::string_view file) {
    // A string_view cannot be joined to a literal with + in C++20, hence one string made ahead of
    // the branches that begin with the file's name.
    const std::string named(file);
    switch (status.failure) {
    case Failure::None: return {};  // nothing failed, nothing to tell
    case Failure::Open:
    case Failure::Read:
    case Failure::Write:
    case Failure::Sync:
    case Failure::Rename: return SystemReason(status.error);
    case Failure::NotAFile: return "al suo posto c'\u00e8 una FIFO, un dispositivo o un altro file speciale";
    case Failure::Missing: return named + " non si trova pi\u00f9 al suo posto";
    // The wording is fixed by the failure itself; whatever status.error holds is not looked at.
    case Failure::Exists: return SystemReason(EEXIST);
    case Failure::Stale: return named + " \u00e8 cambiato dopo essere stato letto";
    case Failure::Busy: return "un altro programma sta scrivendo il file dati e non ha finito in tempo";
    case Failure::Linked: return named + " ha pi\u00f9 di un nome (collegamenti fisici)";
    case Failure::Owner: return named + " appartiene a un altro utente o gruppo";
    case Failure::Attributes:
        return named +
               " ha un elenco di accesso (ACL) o altri attributi estesi che il programma non pu\u00f2 ridare al "
               "file riscritto (" +
               SystemReason(status.error) + ")";
    case Failure::LockFile:
        // With no error number the lock file's place is taken by something of the wrong kind; with
        // one, opening or creating it failed and the number tells why.
        if (status.error == 0)
            return "al posto del file di blocco c'\u00e8 un collegamento simbolico, una cartella, una FIFO o un "
                   "altro file speciale";
        return "il file di blocco non si pu\u00f2 aprire n\u00e9 creare (" + SystemReason(status.error) + ")";
    case Failure::OtherStore: return named + " non \u00e8 pi\u00f9 l'archivio a cui si \u00e8 avuto accesso";
    }
    // Reached by a value outside the named failures. It stands after the switch because a default
    // inside it would silence the compiler's warning.
    return SystemReason(status.error);
}

std::string ReadReason(const Status& status) {
    // The clause for NotAFile does not use the file's name, so the default argument is enough
    // here.
    if (status.failure == Failure::NotAFile) return FailureClause(status);
    return SystemReason(status.error);
}

}  // namespace arcavo
