#include "shell/session.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>

#include <cerrno>
#include <utility>

#include "shell/controls.h"
#include "shell/file_messages.h"
#include "shell/file_names.h"
#include "shell/qt_text.h"
#include "shell/titles.h"
#include "shell/window.h"
#include "storage/cipher.h"
#include "storage/datafile.h"
#include "storage/dataformat.h"
#include "storage/locate.h"

namespace {

// Why a typed password cannot be kept. The character itself is never named:
// the password must not show anywhere, not even one letter of it.
QString PasswordProblem(StorableText::Why why) {
    QString what;
    switch (why) {
    case StorableText::Why::Control: what = "un carattere di controllo, che l'archivio non pu\u00f2 conservare"; break;
    case StorableText::Why::Uncipherable:
        what = "un carattere che il cifrario non pu\u00f2 trasformare in una password di questa lunghezza";
        break;
    default: what = "un carattere che l'archivio non pu\u00f2 conservare"; break;
    }
    return QString(
               "La password contiene %1.\r\nNulla \u00e8 stato registrato e il tentativo non \u00e8 stato "
               "contato: scrivi di nuovo la password.")
        .arg(what);
}

// The first line of the data file when it holds a password; otherwise the
// reason, for the user.
struct HeaderRead {
    std::string password;  // enciphered, valid when `problem` is empty
    std::string line;      // the whole first line
    QString problem;
};

HeaderRead ReadStoredPassword(const std::string& path) {
    HeaderRead read;
    std::optional<std::string> first;
    const arcavo::Status status = arcavo::ForEachLine(path, [&](std::string_view line) {
        first.emplace(line);
        return false;
    });
    if (status.failure == arcavo::Failure::NotAFile) {
        read.problem = QString(
                           "Al posto del file dati\r\n%1\r\nc'\u00e8 una FIFO, un dispositivo o un altro file "
                           "speciale, che non \u00e8 un file dati: non \u00e8 stato letto n\u00e9 toccato.")
                           .arg(Shown(path));
    } else if (!status.ok()) {
        read.problem = status.error == ENOENT
                           ? QString("Il file dati\r\n%1\r\nnon si trova pi\u00f9 al suo posto.").arg(Shown(path))
                           : QString("Il file dati\r\n%1\r\nnon si pu\u00f2 leggere (%2).")
                                 .arg(Shown(path), SystemReason(status.error));
    } else if (!first) {
        read.problem = QString("Il file dati\r\n%1\r\n\u00e8 vuoto: non contiene la password.").arg(Shown(path));
    } else if (const auto stored = arcavo::HeaderPassword(*first)) {
        read.password = std::string(*stored);
        read.line = *first;
    } else {
        read.problem =
            QString("La prima riga del file dati\r\n%1\r\nnon contiene una password valida.").arg(Shown(path));
    }
    return read;
}

// The reason a new data file could not be made in a folder, in words the
// user can act on.
QString CreationProblem(const arcavo::Status& status, const std::string& path) {
    if (status.failure == arcavo::Failure::Exists)
        return "c'\u00e8 gi\u00e0 un file o una cartella con quel nome, che non \u00e8 stato toccato";
    if (status.failure == arcavo::Failure::Busy)
        return "un altro programma sta scrivendo un file dati in quella cartella";
    if (status.failure == arcavo::Failure::LockFile && status.error == 0)
        return QString(
                   "al posto del file di blocco %1 c'\u00e8 un collegamento simbolico, una cartella, una FIFO o "
                   "un altro file speciale, che non \u00e8 stato toccato: togli quel nome")
            .arg(Shown(arcavo::LockPath(path)));
    return FolderReason(status.error);
}

}  // namespace

const QString Session::kConnected = QStringLiteral("Connesso");

void Session::Hook(SessionHooks hooks) { rooms_ = std::move(hooks); }

void Session::LogLabel_Click() {
    if (Connected()) return;
    f.LogBox->setFocus();
    ShowLog(false, "|");
}

// A key typed while connected turns "Connesso" into "*Connesso": the session
// is no longer marked connected, and the next "Connetti" checks the box.
void Session::LogBox_KeyPress(int) { ShowLog(false, "*" + f.LogLabel->text()); }

void Session::Pbut_Click() {
    if (Connected()) return;
    passText_ = f.LogBox->text();
    const std::optional<std::string> password = StorablePassword();
    if (!password) return;
    if (!passMode_)
        FirstEntryOrConfirmation(*password);
    else if (!keyChange_)
        CheckPassword(*password);
    else
        ChangeConfirmation();
}

std::optional<std::string> Session::StorablePassword() {
    const StorableText checked = CheckStorable(passText_);
    if (checked.ok()) return checked.bytes;
    f.Say(PasswordProblem(checked.why), title::kInvalidText, Icon::Warning);
    ClearAttempt();
    return std::nullopt;
}

void Session::FirstEntryOrConfirmation(const std::string& password) {
    if (firstPass_.isEmpty()) {
        // An empty entry leaves FirstPass empty, so a first run keeps waiting
        // for a real first entry and never creates a file without a password.
        firstPass_ = passText_;
        f.Say("Ripeti Password", title::kCheck, Icon::Information);
        if (keyChange_) passMode_ = true;
        NewPass();
    } else if (passText_ == firstPass_) {
        CreateDataFile(password);
    } else {
        WrongPassword("   Riprova");
    }
}

void Session::CheckPassword(const std::string& password) {
    const HeaderRead stored = ReadStoredPassword(f.shared.DataPath);
    if (!stored.problem.isEmpty()) {
        // Not the user's mistake: the attempt does not count towards the end.
        f.Say(stored.problem + "\r\nNessun accesso \u00e8 stato aperto e il tentativo non \u00e8 stato contato.",
              title::kError, Icon::Error);
        ClearAttempt();
        return;
    }
    if (arcavo::Cifra(password) != stored.password) {
        WrongPassword("   Riprova");
        return;
    }
    storeHeader_ = stored.line;
    OpenSession();
    f.Ckey->setEnabled(true);
    // A file that could not be read at start-up showed the built-in classes only.
    if (!rooms_.CatalogueRead()) {
        f.Cbox1->clear();
        rooms_.Syncro();
    }
    rooms_.Tell();
}

void Session::ChangeConfirmation() {
    if (passText_ == firstPass_)
        rooms_.Reheading();
    else
        WrongPassword("  Riprova");
}

void Session::CreateDataFile(const std::string& password) {
    const std::string path = ChosenDataPath();
    const std::string header = arcavo::HeaderLine(password, arcavo::kCreationTag);
    arcavo::Status status;
    if (f.Combo1->currentText() == "Documenti") status = arcavo::MakeBaseFolder(f.shared.BaseDir);
    if (status.ok()) status = arcavo::CreateDataFile(path, {header});
    if (!status.ok()) {
        // The first run goes on: FirstPass stays, so another folder can be
        // chosen and the password confirmed again.
        f.Say(QString("Impossibile creare il file dati\r\n%1\r\n(%2).\r\n"
                      "Scegli un'altra cartella nella lista e conferma di nuovo la password.")
                  .arg(Shown(path), CreationProblem(status, path)),
              title::kError, Icon::Error);
        ClearAttempt();
        return;
    }
    f.shared.DataPath = path;
    storeHeader_ = header;
    f.Combo1->setVisible(false);
    fileMessages.WarnOfExposure();
    OpenSession();
    firstPass_.clear();
    rooms_.Syncro();
}

std::string Session::ChosenDataPath() const {
    const std::string fileName(arcavo::kDataFileName);
    const QString entry = f.Combo1->currentText();
    if (entry.isEmpty()) return arcavo::InFolder(f.places.currentDir, fileName);
    if (entry == "Documenti") return arcavo::InFolder(f.shared.BaseDir, fileName);
    return arcavo::InFolder(f.shared.BaseDir + ToFileName(entry), fileName);
}

void Session::OpenSession() {
    f.Cbox1->setVisible(true);
    ShowLog(true);
}

void Session::WrongPassword(const char* secondLine) {
    f.Say(QString("Password Errata\r\n") + secondLine, title::kError, Icon::Error);
    NewPass();
}

void Session::NewPass() {
    if (tries_ == 3) {
        f.platform.endProgram();
        return;
    }
    ClearAttempt();
    ++tries_;
}

void Session::ClearAttempt() {
    ShowLog(false);
    f.LogBox->setText("");
    passText_.clear();
}

void Session::LockBut_Click() {
    // A change under way has written nothing: locking ends it, so that the
    // locked window takes no new password from whoever comes next.
    if (keyChange_) EndChange();
    f.Cbox1->setVisible(false);
    rooms_.ResetView();
    passText_.clear();
    // Before the first run has made the data file there is nothing to check
    // a password against: the first run goes on where it was.
    if (!FirstRun()) passMode_ = true;
    ShowLog(false);
    f.LogBox->setText("");
}

void Session::BeginChange() {
    keyChange_ = true;
    passMode_ = false;
}

void Session::EndChange() {
    keyChange_ = false;
    passMode_ = true;
    firstPass_.clear();
}

bool Session::FirstRun() const { return f.shared.DataPath.empty(); }

bool Session::Connected() const { return connected_; }

void Session::ShowLog(bool connected, const QString& caption) {
    connected_ = connected;
    f.LogLabel->setText(connected ? kConnected : caption);
}
