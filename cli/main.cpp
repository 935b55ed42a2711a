// arcavo-cli: checks a data file, reads it from a terminal, exports it for a
// password manager that encrypts and merges a sync client's conflict copy
// into it. Exit status: 0 done, 1 damaged lines (check), nothing found
// (list, show) or a merge refused, 2 a file that cannot be read or written,
// 3 three wrong passwords, 4 a wrong command line, 5 conflict copies beside
// the file (check) or a copy kept after its merge, 6 both damaged lines and
// conflict copies (check).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <vector>

#include "cli/check.h"
#include "cli/export.h"
#include "cli/export_file.h"
#include "cli/merge.h"
#include "cli/output.h"
#include "cli/password.h"
#include "cli/store.h"
#include "shell/file_names.h"
#include "shell/hardening.h"
#include "storage/cp1252.h"
#include "storage/filesystem.h"
#include "storage/system_reasons.h"

using namespace arcavo;
using namespace arcavo::cli;

namespace {

// Statuses are shared between commands: kNotFound also stands for a refused merge, and
// kConflictCopies for a copy that outlived its merge. Check compares the number from the report's
// exitStatus() with kDone and kUnreadable, so those two must keep agreeing with it.
constexpr int kDone = 0;
constexpr int kNotFound = 1;
constexpr int kUnreadable = 2;
constexpr int kWrongPassword = 3;
constexpr int kUsage = 4;
constexpr int kConflictCopies = 5;
constexpr int kDamagedAndCopies = 6;
// Counts only passwords that were compared with the header and found wrong. Login's last message
// spells the number out as a word, so a change here needs a change there.
constexpr int kTries = 3;

// The commands, their arguments after FILE, the options each takes and its
// help. A new command is one row here and one case in Run.
struct Command {
    const char* name;
    // Compared after FILE has been taken off the list. The calls at the end of main index args[0]
    // and args[1] without a check of their own, so lowering fewest for a command needs a look at
    // those lines too.
    int fewest, most;                  // arguments after FILE
    // Long names without dashes, spelled as the first name of the matching QCommandLineOption in
    // main. An option that is set but absent from this list ends the command with a usage error.
    std::vector<std::string> options;  // besides --help
    const char* usage;
    const char* help;
};

const std::vector<Command>& Commands() {
    // Built at the first call and kept until the process ends, so the pointers FindCommand gives
    // out stay valid.
    static const std::vector<Command> commands = {
        {"check",
         0,
         0,
         {"json"},
         "check FILE [--json]",
         "Che cosa contiene il file, come lo legge il programma, senza la password: l'intestazione,\n"
         "le classi, i record per classe e le righe che la finestra salta o legge solo in parte\n"
         "(le prime 20 di ogni tipo, con il loro numero), e le copie in conflitto che un programma\n"
         "di sincronizzazione ha lasciato accanto. Stato 0 se il file \u00e8 integro, 1 se ha righe\n"
         "danneggiate, 2 se non si pu\u00f2 leggere, 5 se accanto ci sono copie in conflitto, 6 se\n"
         "ci sono le une e le altre.\n"
         "  --json                il resoconto in JSON\n"},
        {"list",
         0,
         1,
         {"password-stdin"},
         "list FILE [CLASSE]",
         "Senza CLASSE, le classi con il numero dei loro record; con CLASSE, i nomi dei record\n"
         "della classe nell'ordine dell'elenco della finestra. CLASSE \u00e8 il nome della classe\n"
         "o il suo numero (0..9).\n"
         "  --password-stdin      legge la password dallo standard input, una riga per tentativo\n"},
        {"show",
         2,
         2,
         {"show-pin", "password-stdin"},
         "show FILE CLASSE NOME",
         "Il record di nome NOME della classe CLASSE (il primo, se sono pi\u00f9 d'uno), ogni valore\n"
         "accanto alla sua etichetta, e l'immagine che la finestra mostrerebbe.\n"
         "  --show-pin            mostra anche il PIN di una carta\n"
         "  --password-stdin      legge la password dallo standard input, una riga per tentativo\n"},
        {"export",
         1,
         1,
         {"format", "password-stdin"},
         "export FILE --format keepass-xml|csv USCITA",
         "Tutte le classi e tutti i record, per l'importazione in KeePassXC. USCITA non deve\n"
         "esistere: il file ha un nome solo quando \u00e8 completo ed \u00e8 leggibile solo dal\n"
         "proprietario. USCITA \"-\" (o /dev/stdout) \u00e8 lo standard output, che non deve essere\n"
         "il terminale; una FIFO o un altro file speciale viene scritto com'\u00e8.\n"
         "L'esportazione NON \u00e8 cifrata: cancellala appena l'hai importata.\n"
         "  --format FORMATO      keepass-xml o csv\n"
         "  --password-stdin      legge la password dallo standard input, una riga per tentativo\n"},
        {"merge",
         1,
         1,
         {"dry-run", "different-password", "password-stdin"},
         "merge FILE COPIA [--dry-run] [--different-password]",
         "Unisce al file dati la copia in conflitto COPIA lasciata da un programma di\n"
         "sincronizzazione, poi la toglie: i record aggiunti da una parte o dall'altra restano, un\n"
         "record cambiato da una parte prende il cambio, uno cambiato in due modi resta in due\n"
         "versioni, uno cancellato resta cancellato. Stato 0 fatto, 1 unione rifiutata, 5 unione\n"
         "fatta ma copia rimasta.\n"
         "  --dry-run             dice che cosa cambierebbe, senza scrivere\n"
         "  --different-password  unisce anche una copia con un'altra password\n"
         "  --password-stdin      legge la password dallo standard input, una riga per tentativo\n"},
    };
    return commands;
}

// Exact, case-sensitive match; null for an unknown name, which main turns into a usage error.
// "help" is no row of the table, so it isn't found here.
const Command* FindCommand(const QString& name) {
    for (const Command& command : Commands())
        if (name == command.name) return &command;
    return nullptr;
}

std::string GeneralHelp() {
    std::string help =
        "Uso: arcavo-cli COMANDO FILE [ARGOMENTI] [OPZIONI]\n"
        "\n"
        "Controlla un archivio di Arcavo (Custa.dla), lo legge dal terminale e lo esporta\n"
        "per un gestore di password che cifra davvero.\n"
        "\n"
        "Comandi:\n";
    // The usage lines come from the table, so a new row shows up in the general help by itself;
    // the exit statuses below are plain text and must be kept in step by hand.
    for (const Command& command : Commands()) help += "  " + std::string(command.usage) + "\n";
    help +=
        "\n"
        "arcavo-cli help COMANDO (o COMANDO --help) spiega un comando e le sue opzioni.\n"
        "  -h, --help            questo aiuto\n"
        "  -v, --version         la versione\n"
        "\n"
        "Stato di uscita: 0 fatto; 1 righe danneggiate (check), nulla trovato (list, show)\n"
        "o unione rifiutata (merge); 2 un file che non si pu\u00f2 leggere o scrivere;\n"
        "3 tre password errate; 4 una riga di comando sbagliata; 5 copie in conflitto\n"
        "accanto al file (check) o copia rimasta dopo l'unione (merge); 6 righe\n"
        "danneggiate e copie in conflitto (check).\n";
    return help;
}

std::string CommandHelp(const Command& command) {
    return "Uso: arcavo-cli " + std::string(command.usage) + "\n\n" + command.help;
}

// Gives the status back so that a caller can print and leave in one statement. Export also uses it
// just to print warnings, with a status of 0 that it ignores.
int Fail(int status, const std::string& message) {
    std::cerr << "arcavo-cli: " << message << "\n";
    return status;
}

std::string Bytes(const QString& path) { return ToFileName(path); }

// An argument in the data file's code page, or nothing when it has a
// character the file cannot hold.
std::optional<std::string> Stored(const QString& text) {
    std::string bytes;
    // Goes by UTF-16 units, one byte each: "è" (U+00E8) becomes the byte E8. A character beyond
    // U+FFFF comes as two surrogates and refuses the whole text. Nothing is replaced or dropped,
    // since an altered name could match a different class or record.
    for (const QChar c : text) {
        const auto byte = UnicodeToCp1252(c.unicode());
        if (!byte || c.isSurrogate()) return std::nullopt;
        bytes.push_back(static_cast<char>(*byte));
    }
    return bytes;
}

// Only puts the current folder in front of a relative path; links aren't resolved and the file
// needn't exist. If the folder can't be had, the path is used as given.
std::string Absolute(const std::string& path) {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

// Words a failed read for the user, choosing by the error number: ENOENT, then EISDIR, then the
// general reason. The backup is mentioned only when StampOf finds one, so an ordinary mistyped
// path gets the short message.
std::string ReadProblem(const std::string& path, const Status& status) {
    if (status.error == ENOENT) {
        // A password change moves the file to its backup for a moment.
        if (const std::string backup = BackupPath(path); StampOf(backup))
            return "il file " + path + " non esiste, ma accanto c'\u00e8 il suo backup " + backup +
                   ": forse un altro programma sta cambiando la password. Riprova tra poco; se il file non torna, "
                   "il backup contiene l'archivio, con la password di prima: non cancellarlo.";
        return "il file " + path + " non esiste.";
    }
    if (status.error == EISDIR) return path + " \u00e8 una cartella, non un file dati.";
    return "il file " + path + " non si pu\u00f2 leggere (" + ReadReason(status) + ").";
}

// Whether the data file can be read and holds a password, before one is
// asked for: kDone when it does.
int CheckDataFile(const std::string& path) {
    Status status;
    // The empty password is only a probe: both Right and Wrong prove that the file was read and
    // its header holds a password, so both pass. Only the other two outcomes stop the command.
    switch (CheckPassword(path, "", &status)) {
    case PasswordCheck::Unreadable: return Fail(kUnreadable, ReadProblem(path, status));
    case PasswordCheck::NoHeader:
        return Fail(kUnreadable, "la prima riga del file " + path + " non contiene una password valida.");
    case PasswordCheck::Right:
    case PasswordCheck::Wrong: break;
    }
    return kDone;
}

// Asks for the password until it matches the header; kDone when it does.
int Login(const std::string& path, bool fromStdin) {
    PasswordSource source(fromStdin);
    // Refused before any prompt. This is a wrong command line (4), not a wrong password (3),
    // because the cure is an option.
    if (!fromStdin && !source.hasTerminal())
        return Fail(kUsage, "nessun terminale da cui leggere la password: usa --password-stdin.");
    // The loop has no step of its own: only the Wrong case below counts. A password with a
    // character the archive can't hold goes round again for free, so wrong, unstorable, wrong,
    // wrong makes four prompts and then the failure.
    for (int wrong = 0; wrong < kTries;) {
        auto typed = source.next("Password: ");
        // The input ended. The status is that of wrong passwords even when fewer than three were
        // tried, so a script that supplies one wrong line gets 3.
        if (!typed) return Fail(kWrongPassword, "nessuna password ricevuta: nulla \u00e8 stato letto.");
        auto password = Utf8ToCp1252(*typed);
        // Wiped before the conversion's result is looked at, so that the retry path below leaves
        // no typed text behind either. The converted copy is likewise wiped before its check is
        // acted on.
        Wipe(*typed);
        if (!password) {
            std::cerr << "arcavo-cli: la password contiene un carattere che l'archivio non pu\u00f2 conservare; il "
                         "tentativo non \u00e8 stato contato.\n";
            continue;
        }
        Status status;
        const PasswordCheck check = CheckPassword(path, *password, &status);
        Wipe(*password);
        switch (check) {
        case PasswordCheck::Right: return kDone;
        case PasswordCheck::Unreadable: return Fail(kUnreadable, ReadProblem(path, status));
        case PasswordCheck::NoHeader:
            return Fail(kUnreadable, "la prima riga del file " + path + " non contiene una password valida.");
        case PasswordCheck::Wrong:
            ++wrong;
            // After the third wrong password there is no retry to invite: the loop ends and the
            // message below is printed instead.
            if (wrong < kTries) std::cerr << "arcavo-cli: password errata, riprova.\n";
            break;
        }
    }
    return Fail(kWrongPassword, "password errata per tre volte: nulla \u00e8 stato letto.");
}

int Check(const std::string& path, bool json) {
    const CheckReport report = CheckStore(path);
    // Gives up only when not a single line was read. A read that broke off later still has a
    // report worth printing, and its reason follows on standard error.
    if (!report.read.ok() && report.lineCount == 0) return Fail(kUnreadable, ReadProblem(path, report.read));
    const std::vector<CopyReport> copies = ReportCopies(path);
    if (json)
        std::cout << WithConflictsJson(CheckJson(path, report), copies);
    else
        std::cout << CheckText(path, report) << ConflictsText(path, copies);
    // Kept off standard output, so that with --json what is printed there stays plain JSON.
    if (!report.read.ok()) std::cerr << "arcavo-cli: " << ReadProblem(path, report.read) << "\n";
    const int status = report.exitStatus();
    // Copies change the status only of a file that could be read: 0 becomes 5, a file with damaged
    // lines goes from 1 to 6, and 2 stays 2, since an unreadable file matters more than the copies
    // beside it.
    if (copies.empty() || status == kUnreadable) return status;
    return status == kDone ? kConflictCopies : kDamagedAndCopies;
}

int Merge(const std::string& path, const std::string& copy, bool dryRun, bool differentPassword) {
    const MergeOptions options{.allowDifferentPassword = differentPassword};
    // A dry run calls PlanMerge alone and never reaches MergeCopy below. A refusal gives the same
    // statuses on both paths: 2 when a file couldn't be read, 1 for the other reasons.
    if (dryRun) {
        const MergePlan plan = PlanMerge(path, copy, options);
        if (!plan.ok())
            return Fail(plan.refusal == MergeRefusal::Unreadable ? kUnreadable : kNotFound,
                        RefusalText(path, copy, plan));
        std::cout << MergeText(path, copy, plan, true);
        return kDone;
    }
    const MergeResult result = MergeCopy(path, copy, options);
    // The result is read in the order of the work: the plan's refusal, the write, then the removal
    // of the copy. The later fields are looked at only once the earlier steps are known to have
    // succeeded.
    const MergePlan& plan = result.plan;
    if (!plan.ok())
        return Fail(plan.refusal == MergeRefusal::Unreadable ? kUnreadable : kNotFound, RefusalText(path, copy, plan));
    if (!result.write.ok()) return Fail(kUnreadable, WriteFailureText(path, result.write));
    std::cout << MergeText(path, copy, plan, false);
    if (result.copyRemoved) {
        std::cout << "La copia " << copy << " \u00e8 stata tolta.\n";
        return kDone;
    }
    // From here on the write has succeeded and only the copy is left over, so each ending gives 5.
    // The order matters for the message: a failed check of the reread file comes first, then lines
    // that couldn't be carried over, and the removal's error is quoted only when neither applies.
    if (!result.verified)
        return Fail(kConflictCopies,
                    "il file dati riletto non contiene quello che l'unione ha scritto (un altro "
                    "programma l'ha cambiato?): la copia " +
                        copy + " \u00e8 rimasta. Controlla con arcavo-cli check e riprova.");
    if (plan.unplaced > 0)
        return Fail(kConflictCopies,
                    "la copia " + copy + " contiene " + std::to_string(plan.unplaced) +
                        " righe che l'unione non sa portare nel file dati (righe danneggiate o record di una classe "
                        "senza riga di classe): la copia \u00e8 rimasta. Guardala con arcavo-cli check.");
    return Fail(kConflictCopies, "la copia " + copy + " non si pu\u00f2 togliere (" +
                                     SystemReason(result.removal.error) + "): toglila tu, l'unione \u00e8 fatta.");
}

int List(const std::string& path, const QStringList& rest) {
    const Catalogue catalogue = LoadCatalogue(path);
    if (!catalogue.read.ok()) return Fail(kUnreadable, ReadProblem(path, catalogue.read));
    if (rest.isEmpty()) {
        // The catalogue has the class names but not the counts, so the file is gone through again
        // for them. Each output line is number, name and count separated by tabs, with the count
        // looked up by class number rather than by position in the list.
        const CheckReport report = CheckStore(path);
        if (!report.read.ok()) return Fail(kUnreadable, ReadProblem(path, report.read));
        for (const auto& c : catalogue.classes)
            std::cout << c.number << "\t" << Shown(c.name) << "\t" << report.recordsPerClass[c.number] << "\n";
        return kDone;
    }
    const auto name = Stored(rest.front());
    // A name that can't be written in the file's code page can't belong to a class, so it takes
    // the same "not found" way as an unknown one. The message quotes the argument as typed,
    // because there may be no stored form of it.
    const StoreClass* storeClass = name ? catalogue.find(*name) : nullptr;
    if (!storeClass) return Fail(kNotFound, "la classe \u00ab" + rest.front().toStdString() + "\u00bb non c'\u00e8.");
    RecordNames names;
    const Status read = SortedNames(path, storeClass->number, names);
    if (!read.ok()) return Fail(kUnreadable, ReadProblem(path, read));
    for (std::size_t i = 0; i < names.size(); ++i) std::cout << Shown(names.at(i)) << "\n";
    return kDone;
}

int Show(const std::string& path, const QString& className, const QString& recordName, bool showPin) {
    const Catalogue catalogue = LoadCatalogue(path);
    if (!catalogue.read.ok()) return Fail(kUnreadable, ReadProblem(path, catalogue.read));
    const auto storedClass = Stored(className);
    const StoreClass* storeClass = storedClass ? catalogue.find(*storedClass) : nullptr;
    if (!storeClass) return Fail(kNotFound, "la classe \u00ab" + className.toStdString() + "\u00bb non c'\u00e8.");
    const auto name = Stored(recordName);
    // Stays empty in two cases that the user sees as one: the name can't be stored in the file, so
    // no lookup is made, or the lookup succeeds and finds nothing. A failed read is told apart and
    // returns at once.
    std::optional<Record> record;
    if (name) {
        const Status read = LookUp(path, storeClass->number, *name, record);
        if (!read.ok()) return Fail(kUnreadable, ReadProblem(path, read));
    }
    if (!record)
        return Fail(kNotFound, "nella classe \u00ab" + Shown(storeClass->name) +
                                   "\u00bb non c'\u00e8 un record di nome \u00ab" + recordName.toStdString() +
                                   "\u00bb.");
    // The picture is looked up by the record's own class number and first value as they were read,
    // not by the arguments typed.
    std::cout << ShowText(*storeClass, *record, showPin, PictureOf(path, record->classNo, record->values[0]));
    return kDone;
}

// Where an export goes: a file without a name that takes the output's name
// when whole, or a stream (standard output, a FIFO, a device) written as it
// goes.
struct ExportTarget {
    std::string name;   // as given
    std::string shown;  // in messages
    // Its destructor discards a file that was not published, so each early return after
    // PrepareOutput, three wrong passwords included, leaves nothing behind.
    ExportFile file;
    // Decides three things in Export: which descriptor is written, whether there is anything to
    // publish at the end, and what a failure message says of the bytes already written.
    bool stream = false;
    // Remains -1 for a FIFO until Export opens it, and for an ordinary output throughout, where
    // the descriptor is the one of `file`.
    int fd = -1;  // the stream's, once open
};

// Exact names only; an empty result makes main refuse the command line before any file is opened.
std::optional<ExportFormat> FormatNamed(const QString& name) {
    if (name == "keepass-xml") return ExportFormat::KeePassXml;
    if (name == "csv") return ExportFormat::Csv;
    return std::nullopt;
}

int RefuseTerminal(const std::string& shown) {
    return Fail(kUsage, shown +
                            " \u00e8 il terminale: l'esportazione, non cifrata, comparirebbe sullo schermo. "
                            "Reindirizzala (> file, | programma) o dai il nome di un file nuovo.");
}

// Checks the output before the password is asked; kDone when it may be
// written. A FIFO is opened only later: its open waits for a reader.
int PrepareOutput(const std::string& output, ExportTarget& target) {
    target.name = output;
    // Recognised by name before the file system is asked. The process's own descriptor is used, so
    // a redirection made with > or | is written through as it stands.
    if (output == "-" || output == "/dev/stdout") {
        target.stream = true;
        target.shown = "lo standard output";
        if (::isatty(STDOUT_FILENO)) return RefuseTerminal("lo standard output");
        target.fd = STDOUT_FILENO;
        return kDone;
    }
    target.shown = output;
    FileInfo st{};
    // lstat looks at the name itself, so a link counts as taken even if it leads nowhere. stat
    // then follows it to learn the kind of target, and a dangling link, with nothing resolved,
    // falls through to the "already exists" refusal below.
    if (Fs().lstat(output, &st) == 0) {
        FileInfo followed{};
        const bool resolved = Fs().stat(output, &followed) == 0;
        if (resolved && S_ISDIR(followed.st_mode))
            return Fail(kUnreadable, output + " \u00e8 una cartella: dai il nome di un file nuovo.");
        // The descriptor is left at -1 on purpose: Export opens the FIFO after the password has
        // been accepted.
        if (resolved && S_ISFIFO(followed.st_mode)) {
            target.stream = true;
            return kDone;
        }
        if (resolved && S_ISCHR(followed.st_mode)) {
            target.stream = true;
            // Opened now because isatty needs a descriptor: a terminal can be given by its device
            // name as well as by "-". O_NOCTTY keeps such an open from making it the controlling
            // terminal.
            target.fd = Fs().open(output, O_WRONLY | O_NOCTTY | O_CLOEXEC, 0);
            if (target.fd < 0)
                return Fail(kUnreadable,
                            "il file " + output + " non si pu\u00f2 scrivere (" + SystemReason(errno) + ").");
            if (::isatty(target.fd)) return RefuseTerminal(output);
            return kDone;
        }
        // What gets here is a regular file, a link that leads nowhere or to one, or another
        // special file such as a socket or a block device. None of them is opened.
        return Fail(kUnreadable,
                    "il file " + output + " esiste gi\u00e0: non \u00e8 stato toccato. Scegli un nome nuovo.");
    }
    // Reached when lstat fails for whatever reason; if it wasn't a missing name, create usually
    // meets the same trouble and reports it. A file that appears under this name later is caught
    // by publish, which answers Failure::Exists.
    if (const Status created = target.file.create(output); !created.ok())
        return Fail(kUnreadable,
                    "il file " + output + " non si pu\u00f2 creare (" + FolderReason(created.error) + ").");
    return kDone;
}

int Export(const std::string& path, ExportFormat format, ExportTarget& target) {
    // Taken before the catalogue is read, so that a change between that read and the one in
    // ExportStore is noticed too. Taken any later, classes of the old file could be paired with
    // records of the new one.
    const auto before = StampOf(path);
    const Catalogue catalogue = LoadCatalogue(path);
    if (!catalogue.read.ok()) return Fail(kUnreadable, ReadProblem(path, catalogue.read));
    // True only for a FIFO. Its open can block until someone reads, so it comes after the
    // catalogue: a data file that can't be read fails at once instead of waiting.
    if (target.stream && target.fd < 0) {
        target.fd = Fs().open(target.name, O_WRONLY | O_NOCTTY | O_CLOEXEC, 0);
        if (target.fd < 0)
            return Fail(kUnreadable,
                        "il file " + target.name + " non si pu\u00f2 scrivere (" + SystemReason(errno) + ").");
    }
    const int fd = target.stream ? target.fd : target.file.fd();
    // What is already out in a stream cannot be taken back: it is named.
    const std::string undone =
        target.stream ? "quello che \u00e8 gi\u00e0 uscito su " + target.shown + " \u00e8 incompleto: scartalo"
                      : "nessun file \u00e8 stato scritto";
    QFile out;
    // DontCloseHandle leaves the descriptor open when `out` is closed. publish still needs it to
    // flush the file and give it its name, and standard output isn't this function's to close.
    out.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
    ExportCounts counts;
    Status status = ExportStore(
        path, catalogue, format, out, [](const std::string& w) { Fail(0, w); }, counts);
    // QFile buffers, so a full disk may show only when the last bytes go out. The flush must come
    // before the status is looked at, or a cut-off file could be published as complete.
    if (!out.flush()) status = {Failure::Write, EIO};
    out.close();
    if (!status.ok()) {
        // Does nothing for a stream, for which no file was created. For a file it drops the
        // partial plain text before the message is printed.
        target.file.discard();
        // A write failure is about the output and names the target; whatever else ExportStore
        // reports is a failed read, so it is worded as a problem of the data file.
        if (status.failure == Failure::Write)
            return Fail(kUnreadable, "l'esportazione su " + target.shown + " non \u00e8 riuscita (" +
                                         SystemReason(status.error) + "): " + undone +
                                         "; il file dati non \u00e8 stato toccato.");
        return Fail(kUnreadable, ReadProblem(path, status) + " " + undone + ".");
    }
    // A file truncated or replaced while it was read gives a partial or
    // mixed export that would look whole.
    if (const auto after = StampOf(path); !before || !after || *after != *before) {
        // A stamp that couldn't be taken, before or after, counts as a change as well. The
        // comparison comes ahead of publish, so a doubtful export never gets the output's name; in
        // a stream it can only be declared incomplete.
        target.file.discard();
        return Fail(kUnreadable, "il file " + path +
                                     " \u00e8 cambiato mentre veniva letto (un altro programma lo ha scritto, "
                                     "accorciato o sostituito): l'esportazione \u00e8 stata annullata e " +
                                     undone + ". Riprova quando nessun altro programma lo usa.");
    }
    if (!target.stream) {
        // The output's name appears only here, after the read, the flush and the stamp comparison
        // have all succeeded.
        if (const Status published = target.file.publish(); !published.ok()) {
            // A failed publish can leave the descriptor open or the hidden name in place; both are
            // released before the message says that no file was written.
            target.file.discard();
            if (published.failure == Failure::Exists)
                return Fail(kUnreadable, "il file " + target.name +
                                             " \u00e8 comparso durante l'esportazione: non \u00e8 stato toccato, e "
                                             "l'esportazione non \u00e8 stata scritta. Scegli un nome nuovo.");
            return Fail(kUnreadable, "l'esportazione in " + target.name + " non \u00e8 riuscita (" +
                                         SystemReason(published.error) +
                                         "): nessun file \u00e8 stato scritto; il file dati non \u00e8 stato toccato.");
        }
    }
    // The summary and the warnings go to standard error because standard output may be the export
    // itself, and a line added there would end up in the import.
    std::cerr << "arcavo-cli: esportati " << ItalianNumber(counts.records) << " record"
              << (format == ExportFormat::Csv ? "" : " e " + ItalianNumber(counts.pictures) + " immagini") << " in "
              << target.shown << ".\n";
    if (format == ExportFormat::Csv)
        std::cerr << "arcavo-cli: il formato CSV non pu\u00f2 contenere immagini: le immagini dei record non sono "
                     "state esportate (esporta in keepass-xml per averle).\n";
    // Counted, never named: a record's name says something of its secret.
    if (counts.formulaLike > 0)
        std::cerr << "arcavo-cli: " << ItalianNumber(counts.formulaLike)
                  << (counts.formulaLike == 1 ? " valore comincia" : " valori cominciano")
                  << " con =, +, -, @, una tabulazione o un ritorno a capo: un foglio di calcolo (LibreOffice Calc, "
                     "Excel) li leggerebbe come formule. Sono esportati come sono, perch\u00e9 il gestore di password "
                     "li deve ricevere identici: importa il CSV nel gestore di password e non aprirlo con un foglio "
                     "di calcolo.\n";
    std::cerr << "Attenzione: " << target.shown
              << " NON \u00e8 cifrato: chi lo legge vede ogni dato e ogni PIN. Cancellalo appena l'hai importato.\n";
    return kDone;
}

// The option as the user typed it ("-json", "--format=x" as "--format").
std::string Typed(const QStringList& arguments, const QString& name) {
    // Starts after the program's name and stops at "--", after which arguments are no longer
    // options. For "--format=x" the text before "=" is "--format", the dashes are "--" and the
    // rest equals "format", so "--format" is returned without its value.
    for (const QString& argument : arguments.mid(1)) {
        if (argument == "--") break;
        QString bare = argument.section('=', 0, 0);
        const QString dashes = bare.startsWith("--") ? "--" : bare.startsWith('-') ? "-" : "";
        if (!dashes.isEmpty() && bare.mid(dashes.size()) == name) return bare.toStdString();
    }
    // If the option isn't found as typed, it is given its usual form: one dash for a single
    // letter, two for a longer name.
    return (name.size() == 1 ? "-" : "--") + name.toStdString();
}

// Ends with a hint to the help of `command`, or to the general help when the command isn't known
// yet.
int Usage(const std::string& message, const Command* command = nullptr) {
    return Fail(kUsage, message + "\nProva: arcavo-cli help" + (command ? " " + std::string(command->name) : ""));
}

}  // namespace

int main(int argc, char** argv) {
    // No core dump and no other process of the user reading this one's memory.
    // (The leak checker of a sanitizer build must attach to the process.)
#ifndef __SANITIZE_ADDRESS__
    KeepSecretsOutOfCoreFiles();
#else
    TurnCoreDumpsOff();
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("arcavo-cli");
    QCoreApplication::setApplicationVersion(ARCAVO_VERSION);

    QCommandLineParser parser;
    // Makes "-json" mean --json instead of the letters -j -s -o -n. This is why Typed accepts one
    // dash as well as two.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption json("json");
    const QCommandLineOption showPin("show-pin");
    const QCommandLineOption passwordStdin("password-stdin");
    // The one option declared with a value name, which is what makes the parser take the text
    // after "=" or the next argument as its value.
    const QCommandLineOption format("format", "", "formato");
    const QCommandLineOption dryRun("dry-run");
    const QCommandLineOption differentPassword("different-password");
    const QCommandLineOption help(QStringList{"h", "help"});
    const QCommandLineOption version(QStringList{"v", "version"});
    parser.addOptions({json, showPin, passwordStdin, format, dryRun, differentPassword, help, version});
    const QStringList arguments = app.arguments();
    // The parser's own messages are English: the user gets them in Italian,
    // with the option as typed.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        return Usage(unknown.isEmpty() ? "manca il formato dopo " + Typed(arguments, "format") + " (keepass-xml o csv)."
                                       : "opzione sconosciuta: " + Typed(arguments, unknown.front()) + ".");
    }
    // Comes before the command is looked at, so the version is printed without one, and it wins
    // over --help when both are given.
    if (parser.isSet(version)) {
        std::cout << "arcavo-cli " << ARCAVO_VERSION << "\n";
        return kDone;
    }
    QStringList args = parser.positionalArguments();
    if (args.isEmpty()) {
        // The comma operator prints the help and then yields kDone as the exit status; the same
        // form is used for the other help texts.
        if (parser.isSet(help)) return std::cout << GeneralHelp(), kDone;
        return Usage("manca il comando.");
    }
    const QString name = args.takeFirst();
    // Handled ahead of FindCommand, as it has no row in the table and takes a command name where
    // the others take FILE.
    if (name == "help") {
        if (args.isEmpty()) return std::cout << GeneralHelp(), kDone;
        const Command* asked = FindCommand(args.front());
        if (!asked || args.size() > 1)
            return Usage("comando \u00ab" + args.join(' ').toStdString() + "\u00bb sconosciuto.");
        return std::cout << CommandHelp(*asked), kDone;
    }
    const Command* command = FindCommand(name);
    if (!command) return Usage("comando \u00ab" + name.toStdString() + "\u00bb sconosciuto.");
    // Answered before options and arguments are checked, so that "show --help" works without a
    // FILE.
    if (parser.isSet(help)) return std::cout << CommandHelp(*command), kDone;
    // Each option of a command must be in its row: "check FILE --password-stdin" is refused rather
    // than silently ignored. A new option has to be added to this list as well, or it would be
    // accepted for every command.
    for (const QCommandLineOption* option : {&json, &showPin, &passwordStdin, &format, &dryRun, &differentPassword}) {
        const QString optionName = option->names().front();
        if (parser.isSet(*option) && std::find(command->options.begin(), command->options.end(),
                                               optionName.toStdString()) == command->options.end())
            return Usage("l'opzione " + Typed(arguments, optionName) + " non vale per " + command->name + ".", command);
    }
    if (args.isEmpty()) return Usage("manca il file dati.", command);
    // Once FILE is taken off, args holds just what fewest and most count: "list FILE" leaves 0,
    // within 0 to 1, while "show FILE CLASSE" leaves 1, short of the 2 required.
    const std::string path = Absolute(Bytes(args.takeFirst()));
    if (args.size() < command->fewest || args.size() > command->most)
        return Usage("argomenti sbagliati per " + std::string(command->name) + ": " + command->usage + ".", command);

    // The command line and the files first, so that nobody types a password
    // for a command that cannot run.
    const std::string verb = command->name;
    // Leaves before the password steps, since check needs none, and before CheckDataFile, so that
    // a file without a valid header still gets its report.
    if (verb == "check") return Check(path, parser.isSet(json));
    std::optional<ExportFormat> exportFormat;
    // Kept in main because it has to live from PrepareOutput, across the password prompts, to
    // Export.
    ExportTarget target;
    if (verb == "export") {
        if (!parser.isSet(format)) return Usage("manca --format (keepass-xml o csv).", command);
        exportFormat = FormatNamed(parser.value(format));
        if (!exportFormat)
            return Usage("formato \u00ab" + parser.value(format).toStdString() +
                             "\u00bb sconosciuto: keepass-xml o csv.",
                         command);
    }
    if (const int usable = CheckDataFile(path); usable != kDone) return usable;
    // Made absolute like the data file's path. Both files are probed before the prompt, so an
    // unreadable copy is reported without a password being typed.
    const std::string copy = verb == "merge" ? Absolute(Bytes(args[0])) : std::string();
    if (verb == "merge")
        if (const int usable = CheckDataFile(copy); usable != kDone) return usable;
    // For an ordinary output the file is already created here, so a folder that can't be written
    // shows up before the prompt.
    if (verb == "export")
        if (const int writable = PrepareOutput(Bytes(args[0]), target); writable != kDone) return writable;
    // The password is checked against FILE alone, also for a merge; a copy with another password
    // is a matter for Merge and its differentPassword option.
    if (const int login = Login(path, parser.isSet(passwordStdin)); login != kDone) return login;
    if (verb == "list") return List(path, args);
    if (verb == "show") return Show(path, args[0], args[1], parser.isSet(showPin));
    if (verb == "merge") return Merge(path, copy, parser.isSet(dryRun), parser.isSet(differentPassword));
    // Only export gets this far, and for it exportFormat was filled above or the command had
    // ended. A new command must return before this line, or it would dereference an empty
    // optional.
    return Export(path, *exportFormat, target);
}
