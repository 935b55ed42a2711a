// arcavo-cli: checks a data file, reads it from a terminal and exports it
// for a password manager that encrypts. Exit status: 0 done, 1 damaged
// lines (check) or nothing found (list, show), 2 a file that cannot be read
// or written, 3 three wrong passwords, 4 a wrong command line.
#include <fcntl.h>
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
#include "cli/export_file.h"
#include "cli/output.h"
#include "cli/password.h"
#include "cli/store.h"
#include "shell/hardening.h"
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
    "\n"
    "CLASSE \u00e8 il nome della classe o il suo numero (0..9).\n"
    "\n"
    "Opzioni:\n"
    "  --json                       il resoconto di check in JSON\n"
    "  --show-pin                   show mostra anche il PIN\n"
    "  --password-stdin             legge la password dallo standard input, una riga per\n"
    "                               tentativo, invece che dal terminale\n"
    "  --format FORMATO             keepass-xml o csv\n"
    "  -h, --help                   questo aiuto\n"
    "  -v, --version                la versione\n"
    "\n"
    "Stato di uscita: 0 fatto; 1 righe danneggiate (check) o nulla trovato (list, show);\n"
    "2 un file che non si pu\u00f2 leggere o scrivere; 3 tre password errate;\n"
    "4 una riga di comando sbagliata.\n";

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
    std::cout << (json ? CheckJson(path, report) : CheckText(path, report));
    if (!report.read.ok()) std::cerr << "arcavo-cli: " << ReadProblem(path, report.read) << "\n";
    return report.exitStatus();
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
    const auto before = StampOf(path);
    ExportFile file;
    if (const Status created = file.create(output); !created.ok())
        return Fail(kUnreadable,
                    "il file " + output + " non si pu\u00f2 creare (" + FolderReason(created.error) + ").");
    QFile out;
    out.open(file.fd(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
    ExportCounts counts;
    Status status = ExportStore(
        path, catalogue, format, out, [](const std::string& w) { Fail(0, w); }, counts);
    if (!out.flush()) status = {Failure::Write, EIO};
    out.close();
    if (!status.ok()) {
        file.discard();
        if (status.failure == Failure::Write)
            return Fail(kUnreadable, "l'esportazione in " + output + " non \u00e8 riuscita (" +
                                         SystemReason(status.error) +
                                         "): nessun file \u00e8 stato scritto; il file dati non \u00e8 stato toccato.");
        return Fail(kUnreadable, ReadProblem(path, status) + " Nessun file \u00e8 stato scritto.");
    }
    // A file truncated or replaced while it was read gives a partial or
    // mixed export that would look whole.
    if (const auto after = StampOf(path); !before || !after || *after != *before) {
        file.discard();
        return Fail(kUnreadable, "il file " + path +
                                     " \u00e8 cambiato mentre veniva letto (un altro programma lo ha scritto, "
                                     "accorciato o sostituito): l'esportazione \u00e8 stata annullata e nessun file "
                                     "\u00e8 stato scritto. Riprova quando nessun altro programma lo usa.");
    }
    if (const Status published = file.publish(); !published.ok()) {
        file.discard();
        if (published.failure == Failure::Exists)
            return Fail(kUnreadable, "il file " + output +
                                         " esiste gi\u00e0: non \u00e8 stato toccato, e l'esportazione non \u00e8 "
                                         "stata scritta. Scegli un nome nuovo.");
        return Fail(kUnreadable, "l'esportazione in " + output + " non \u00e8 riuscita (" +
                                     SystemReason(published.error) +
                                     "): nessun file \u00e8 stato scritto; il file dati non \u00e8 stato toccato.");
    }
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
    KeepSecretsOutOfCoreFiles();
#else
    TurnCoreDumpsOff();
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
    const QCommandLineOption help(QStringList{"h", "help"});
    const QCommandLineOption version(QStringList{"v", "version"});
    parser.addOptions({json, showPin, passwordStdin, format, help, version});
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
    if (command != "list" && command != "show" && command != "export")
        return Fail(kUsage, "comando \u00ab" + command.toStdString() + "\u00bb sconosciuto.\nProva: arcavo-cli --help");
    if ((command == "list" && args.size() > 1) || (command == "show" && args.size() != 2) ||
        (command == "export" && (args.size() != 1 || !parser.isSet(format))))
        return wrongArguments();
    if (const int login = Login(path, parser.isSet(passwordStdin)); login != kDone) return login;
    if (command == "list") return List(path, args);
    if (command == "show") return Show(path, args[0], args[1], parser.isSet(showPin));
    return Export(path, parser.value(format), args[0]);
}
