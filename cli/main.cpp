// arcavo-cli: checks a data file, reads it from a terminal, exports it for a
// password manager that encrypts and merges a sync client's conflict copy
// into it. Exit status: 0 done, 1 damaged lines (check), nothing found
// (list, show) or a merge refused, 2 a file that cannot be read or written,
// 3 three wrong passwords, 4 a wrong command line, 5 conflict copies beside
// the file (check) or a copy kept after its merge, 6 both damaged lines and
// conflict copies (check).
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "cli/check.h"
#include "cli/export.h"
#include "cli/merge.h"
#include "cli/output.h"
#include "cli/password.h"
#include "cli/store.h"
#include "storage/cp1252.h"
#include "storage/system_reasons.h"

using namespace arcavo;
using namespace arcavo::cli;

namespace {

constexpr int kDone = 0;
constexpr int kNotFound = 1;
constexpr int kUnreadable = 2;
constexpr int kWrongPassword = 3;
constexpr int kUsage = 4;
constexpr int kConflictCopies = 5;
constexpr int kDamagedAndCopies = 6;
constexpr int kTries = 3;

const char* const kHelp =
    "Uso: arcavo-cli COMANDO [OPZIONI] FILE ...\n"
    "\n"
    "Controlla un archivio di Arcavo (Custa.dla), lo legge dal terminale e lo esporta\n"
    "per un gestore di password che cifra davvero.\n"
    "\n"
    "Comandi:\n"
    "  check FILE [--json]          che cosa contiene il file, come lo legge il programma;\n"
    "                               non serve la password\n"
    "  list FILE [CLASSE]           le classi con il numero dei record, o i nomi dei\n"
    "                               record di una classe nell'ordine dell'elenco\n"
    "  show FILE CLASSE NOME        il record, ogni valore accanto alla sua etichetta;\n"
    "                               il PIN di una carta solo con --show-pin\n"
    "  export FILE --format keepass-xml|csv USCITA\n"
    "                               tutte le classi e tutti i record, per l'importazione\n"
    "                               in KeePassXC; USCITA non deve esistere\n"
    "  merge FILE COPIA [--dry-run] [--different-password]\n"
    "                               unisce al file dati una copia in conflitto lasciata\n"
    "                               da un programma di sincronizzazione, poi la toglie\n"
    "\n"
    "CLASSE \u00e8 il nome della classe o il suo numero (0..9).\n"
    "\n"
    "Opzioni:\n"
    "  --json                       il resoconto di check in JSON\n"
    "  --show-pin                   show mostra anche il PIN\n"
    "  --password-stdin             legge la password dallo standard input, una riga per\n"
    "                               tentativo, invece che dal terminale\n"
    "  --format FORMATO             keepass-xml o csv\n"
    "  --dry-run                    merge dice che cosa cambierebbe, senza scrivere\n"
    "  --different-password         merge unisce anche una copia con un'altra password\n"
    "  -h, --help                   questo aiuto\n"
    "  -v, --version                la versione\n"
    "\n"
    "Stato di uscita: 0 fatto; 1 righe danneggiate (check), nulla trovato (list, show)\n"
    "o unione rifiutata (merge); 2 un file che non si pu\u00f2 leggere o scrivere;\n"
    "3 tre password errate; 4 una riga di comando sbagliata; 5 copie in conflitto\n"
    "accanto al file (check) o copia rimasta dopo l'unione (merge); 6 righe\n"
    "danneggiate e copie in conflitto (check).\n";

// The export being written, removed if the command is stopped half-way: a
// partial copy of the secrets must not stay behind, and it is this
// command's own file.
const char* gPartialExport = nullptr;

void RemovePartialExport(int signal) {
    if (gPartialExport) ::unlink(gPartialExport);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

int Fail(int status, const std::string& message) {
    std::cerr << "arcavo-cli: " << message << "\n";
    return status;
}

std::string Bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

// An argument in the data file's code page, or nothing when it has a
// character the file cannot hold.
std::optional<std::string> Stored(const QString& text) {
    std::string bytes;
    for (const QChar c : text) {
        const auto byte = UnicodeToCp1252(c.unicode());
        if (!byte || c.isSurrogate()) return std::nullopt;
        bytes.push_back(static_cast<char>(*byte));
    }
    return bytes;
}

std::string Absolute(const std::string& path) {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

std::string ReadProblem(const std::string& path, const Status& status) {
    if (status.error == ENOENT) return "il file " + path + " non esiste.";
    if (status.error == EISDIR) return path + " \u00e8 una cartella, non un file dati.";
    return "il file " + path + " non si pu\u00f2 leggere (" + ReadReason(status) + ").";
}

// Asks for the password until it matches the header; kDone when it does.
int Login(const std::string& path, bool fromStdin) {
    PasswordSource source(fromStdin);
    if (!fromStdin && !source.hasTerminal())
        return Fail(kUsage, "nessun terminale da cui leggere la password: usa --password-stdin.");
    for (int wrong = 0; wrong < kTries;) {
        auto typed = source.next("Password: ");
        if (!typed) return Fail(kWrongPassword, "nessuna password ricevuta: nulla \u00e8 stato letto.");
        auto password = Utf8ToCp1252(*typed);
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
            if (wrong < kTries) std::cerr << "arcavo-cli: password errata, riprova.\n";
            break;
        }
    }
    return Fail(kWrongPassword, "password errata per tre volte: nulla \u00e8 stato letto.");
}

int Check(const std::string& path, bool json) {
    const CheckReport report = CheckStore(path);
    if (!report.read.ok() && report.lineCount == 0) return Fail(kUnreadable, ReadProblem(path, report.read));
    const std::vector<CopyReport> copies = ReportCopies(path);
    if (json)
        std::cout << WithConflictsJson(CheckJson(path, report), copies);
    else
        std::cout << CheckText(path, report) << ConflictsText(path, copies);
    if (!report.read.ok()) std::cerr << "arcavo-cli: " << ReadProblem(path, report.read) << "\n";
    const int status = report.exitStatus();
    if (copies.empty() || status == kUnreadable) return status;
    return status == kDone ? kConflictCopies : kDamagedAndCopies;
}

int Merge(const std::string& path, const std::string& copy, bool dryRun, bool differentPassword) {
    const MergeOptions options{.allowDifferentPassword = differentPassword};
    if (dryRun) {
        const MergePlan plan = PlanMerge(path, copy, options);
        if (!plan.ok())
            return Fail(plan.refusal == MergeRefusal::Unreadable ? kUnreadable : kNotFound,
                        RefusalText(path, copy, plan));
        std::cout << MergeText(path, copy, plan, true);
        return kDone;
    }
    const MergeResult result = MergeCopy(path, copy, options);
    const MergePlan& plan = result.plan;
    if (!plan.ok())
        return Fail(plan.refusal == MergeRefusal::Unreadable ? kUnreadable : kNotFound, RefusalText(path, copy, plan));
    if (!result.write.ok()) return Fail(kUnreadable, WriteFailureText(path, result.write));
    std::cout << MergeText(path, copy, plan, false);
    if (result.copyRemoved) {
        std::cout << "La copia " << copy << " \u00e8 stata tolta.\n";
        return kDone;
    }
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
        const CheckReport report = CheckStore(path);
        if (!report.read.ok()) return Fail(kUnreadable, ReadProblem(path, report.read));
        for (const auto& c : catalogue.classes)
            std::cout << c.number << "\t" << Shown(c.name) << "\t" << report.recordsPerClass[c.number] << "\n";
        return kDone;
    }
    const auto name = Stored(rest.front());
    const StoreClass* storeClass = name ? catalogue.find(*name) : nullptr;
    if (!storeClass) return Fail(kNotFound, "la classe \u00ab" + rest.front().toStdString() + "\u00bb non c'\u00e8.");
    std::vector<std::string> names;
    const Status read = SortedNames(path, storeClass->number, names);
    if (!read.ok()) return Fail(kUnreadable, ReadProblem(path, read));
    for (const auto& n : names) std::cout << Shown(n) << "\n";
    return kDone;
}

int Show(const std::string& path, const QString& className, const QString& recordName, bool showPin) {
    const Catalogue catalogue = LoadCatalogue(path);
    if (!catalogue.read.ok()) return Fail(kUnreadable, ReadProblem(path, catalogue.read));
    const auto storedClass = Stored(className);
    const StoreClass* storeClass = storedClass ? catalogue.find(*storedClass) : nullptr;
    if (!storeClass) return Fail(kNotFound, "la classe \u00ab" + className.toStdString() + "\u00bb non c'\u00e8.");
    const auto name = Stored(recordName);
    std::optional<Record> record;
    if (name) {
        const Status read = LookUp(path, storeClass->number, *name, record);
        if (!read.ok()) return Fail(kUnreadable, ReadProblem(path, read));
    }
    if (!record)
        return Fail(kNotFound, "nella classe \u00ab" + Shown(storeClass->name) +
                                   "\u00bb non c'\u00e8 un record di nome \u00ab" + recordName.toStdString() +
                                   "\u00bb.");
    std::cout << ShowText(*storeClass, *record, showPin, PictureOf(path, record->classNo, record->values[0]));
    return kDone;
}

int Export(const std::string& path, const QString& formatName, const QString& outputName) {
    ExportFormat format;
    if (formatName == "keepass-xml")
        format = ExportFormat::KeePassXml;
    else if (formatName == "csv")
        format = ExportFormat::Csv;
    else
        return Fail(kUsage, "formato \u00ab" + formatName.toStdString() + "\u00bb sconosciuto: keepass-xml o csv.");
    const Catalogue catalogue = LoadCatalogue(path);
    if (!catalogue.read.ok()) return Fail(kUnreadable, ReadProblem(path, catalogue.read));

    const std::string output = Bytes(outputName);
    // Owner-only from the start, and never over a file already there (nor
    // through a link planted in its place).
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return Fail(kUnreadable,
                        "il file " + output + " esiste gi\u00e0: non \u00e8 stato toccato. Scegli un nome nuovo.");
        return Fail(kUnreadable, "il file " + output + " non si pu\u00f2 creare (" + FolderReason(errno) + ").");
    }
    ::fchmod(fd, 0600);
    gPartialExport = output.c_str();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(signal, RemovePartialExport);
    QFile out;
    out.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
    ExportCounts counts;
    Status status = ExportStore(
        path, catalogue, format, out, [](const std::string& w) { Fail(0, w); }, counts);
    if (!out.flush()) status = {Failure::Write, EIO};
    out.close();
    if (status.ok() && ::fsync(fd) != 0) status = {Failure::Sync, errno};
    if (::close(fd) != 0 && status.ok()) status = {Failure::Write, errno};
    if (!status.ok()) {
        // Only the half-written export goes: it is this command's own file.
        ::unlink(output.c_str());
        gPartialExport = nullptr;
        if (status.failure == Failure::Write || status.failure == Failure::Sync)
            return Fail(kUnreadable,
                        "l'esportazione in " + output + " non \u00e8 riuscita (" + SystemReason(status.error) +
                            "): il file parziale \u00e8 stato tolto; il file dati non \u00e8 stato toccato.");
        return Fail(kUnreadable, ReadProblem(path, status) + " Il file parziale " + output + " \u00e8 stato tolto.");
    }
    gPartialExport = nullptr;
    std::cerr << "arcavo-cli: esportati " << counts.records << " record e " << counts.pictures << " immagini in "
              << output << ".\n"
              << "Attenzione: " << output
              << " NON \u00e8 cifrato: chi lo legge vede ogni dato e ogni PIN. Cancellalo appena l'hai importato.\n";
    return kDone;
}

}  // namespace

int main(int argc, char** argv) {
    // No core dump and no other process of the user reading this one's memory.
    // (The leak checker of a sanitizer build must attach to the process.)
#ifndef __SANITIZE_ADDRESS__
    ::prctl(PR_SET_DUMPABLE, 0);
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("arcavo-cli");
    QCoreApplication::setApplicationVersion(ARCAVO_VERSION);

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption json("json");
    const QCommandLineOption showPin("show-pin");
    const QCommandLineOption passwordStdin("password-stdin");
    const QCommandLineOption format("format", "", "formato");
    const QCommandLineOption dryRun("dry-run");
    const QCommandLineOption differentPassword("different-password");
    const QCommandLineOption help(QStringList{"h", "help"});
    const QCommandLineOption version(QStringList{"v", "version"});
    parser.addOptions({json, showPin, passwordStdin, format, dryRun, differentPassword, help, version});
    // The parser's own messages are English: the user gets them in Italian.
    if (!parser.parse(app.arguments())) {
        const QStringList unknown = parser.unknownOptionNames();
        return Fail(kUsage, (unknown.isEmpty() ? std::string("manca il formato dopo --format")
                                               : "opzione sconosciuta: " + unknown.join(", ").toStdString()) +
                                ".\nProva: arcavo-cli --help");
    }
    if (parser.isSet(help)) {
        std::cout << kHelp;
        return kDone;
    }
    if (parser.isSet(version)) {
        std::cout << "arcavo-cli " << ARCAVO_VERSION << "\n";
        return kDone;
    }
    QStringList args = parser.positionalArguments();
    if (args.size() < 2) return Fail(kUsage, "manca il comando o il file.\nProva: arcavo-cli --help");
    const QString command = args.takeFirst();
    const std::string path = Absolute(Bytes(args.takeFirst()));

    const auto wrongArguments = [&] {
        return Fail(kUsage, "argomenti sbagliati per " + command.toStdString() + ".\nProva: arcavo-cli --help");
    };
    if (command == "check") {
        if (!args.isEmpty()) return wrongArguments();
        return Check(path, parser.isSet(json));
    }
    if (command != "list" && command != "show" && command != "export" && command != "merge")
        return Fail(kUsage, "comando \u00ab" + command.toStdString() + "\u00bb sconosciuto.\nProva: arcavo-cli --help");
    if ((command == "list" && args.size() > 1) || (command == "show" && args.size() != 2) ||
        (command == "export" && (args.size() != 1 || !parser.isSet(format))) ||
        (command == "merge" && args.size() != 1))
        return wrongArguments();
    if (const int login = Login(path, parser.isSet(passwordStdin)); login != kDone) return login;
    if (command == "list") return List(path, args);
    if (command == "show") return Show(path, args[0], args[1], parser.isSet(showPin));
    if (command == "merge")
        return Merge(path, Absolute(Bytes(args[0])), parser.isSet(dryRun), parser.isSet(differentPassword));
    return Export(path, parser.value(format), args[0]);
}
