// Login and session: the stars on LogLabel, the password check, counting the
// failed attempts, the first run that creates the data file, and "Blocco".
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

#include <filesystem>

#include "shell/session.h"
#include "shell/titles.h"
#include "storage/dataformat.h"
#include "tests/support/harness.h"
#include "tests/support/windows_access.h"

namespace fs = std::filesystem;

namespace {

// Compared as a whole, so the line break and the three spaces before "Riprova" are part of what is
// expected.
const QString kWrongPassword = "Password Errata\r\n   Riprova";

// The full content of a data file just created: the header line made from the password and the
// creation tag, ended by CR LF, with no class or record lines after it.
std::string CreatedFile(const QString& password) {
    return arcavo::HeaderLine(Bytes(password), arcavo::kCreationTag) + "\r\n";
}

// Keeps the order of the box, so comparing the result checks the order of the entries as well as
// their presence.
QStringList Entries(const QComboBox* box) {
    QStringList entries;
    for (int i = 0; i < box->count(); ++i) entries << box->itemText(i);
    return entries;
}

// findText gives -1 for an entry that is not there, which would silently clear the choice; the
// comparison turns that into a failure. A failed QCOMPARE returns from this helper alone, so the
// calling test is marked as failed but runs on.
void ChooseFolder(Form1& f, const QString& entry) {
    f.Combo1->setCurrentIndex(f.Combo1->findText(entry));
    QCOMPARE(f.Combo1->currentText(), entry);
}

// Names in a folder, to see that nothing but the data file was left there.
// What the folder holds besides the writers' hidden lock file.
QStringList FolderItems(const std::string& folder) {
    // Lists one level, without going into subfolders. The order of a directory iterator is
    // unspecified, so the names are sorted to be comparable. The folder must exist, or the
    // iterator throws.
    QStringList names;
    for (const auto& item : fs::directory_iterator(folder))
        if (item.path().filename() != ".Custa.dla.lock")
            names << QString::fromStdU16String(item.path().filename().u16string());
    names.sort();
    return names;
}

// The text must not be empty: contains() is true for an empty string, so any box shown would count
// as a mention.
bool AnyBoxMentions(const ScriptedDialogs& dialogs, const QString& text) {
    for (const Message& box : dialogs.shown)
        if (box.text.contains(text) || box.title.contains(text)) return true;
    return false;
}

}  // namespace

// Each test drives a form through its own Harness. Calling writeStore before start gives a data
// file whose password is "segreto", so Connetti checks against it and PassMode is true. Without a
// file the form is in a first run: one entry is kept in FirstPass, a second equal one creates the
// file, and PassMode turns true. Tries counts attempts across both paths and is not reset by a
// login or by "Blocco".
class SessionTest : public QObject {
    Q_OBJECT
private slots:
    void everyKeyAddsAStarBackspaceIncluded();
    void clickOnLogLabelShowsBarAndKeepsTheTypedText();
    void clickOnLogLabelWhileConnectedDoesNothing();
    void rightPasswordConnects();
    void wrongPasswordLeavesNothingTyped();
    void threeWrongThenRightThenOneMoreWrongAfterBloccoEndsTheProgram();
    void starsTypedWhileConnectedMakeTheNextConnettiACheck();
    void emptyFirstEntryOnAFirstRunKeepsWaiting();
    void firstRunCreatesTheDataFileInTheChosenFolder_data();
    void firstRunCreatesTheDataFileInTheChosenFolder();
    void firstRunOnAFreshSystem_data();
    void firstRunOnAFreshSystem();
    void wrongConfirmationOnAFirstRunKeepsTheFirstEntry();
    void changePasswordStaysDisabledAfterAFirstRunUntilBloccoAndLogin();
    void unreadableDataFileAtLoginIsReportedAndNotCounted_data();
    void unreadableDataFileAtLoginIsReportedAndNotCounted();
    void folderThatCannotHoldTheDataFileKeepsTheFirstRunGoing_data();
    void folderThatCannotHoldTheDataFileKeepsTheFirstRunGoing();
    void bloccoDuringAFirstRunKeepsTheFirstRun_data();
    void bloccoDuringAFirstRunKeepsTheFirstRun();
    void passwordThatCannotBeStoredIsRefused_data();
    void passwordThatCannotBeStoredIsRefused();
#ifdef _WIN32  // access lists; the mode bits' rows are in test_shared_files
    void othersWriteInTheAccessListIsMendedWithIcacls_data();
    void othersWriteInTheAccessListIsMendedWithIcacls();
#endif
};

void SessionTest::everyKeyAddsAStarBackspaceIncluded() {
    Harness h;
    h.writeStore({});
    Form1& f = h.start();
    Harness::type(f.LogBox, "ab");
    // Three key presses give three stars although one character is left, so the stars do not tell
    // the password's length.
    QTest::keyClick(f.LogBox, Qt::Key_Backspace);
    QCOMPARE(f.LogBox->text(), QString("a"));
    QCOMPARE(f.LogLabel->text(), QString("***"));
}

void SessionTest::clickOnLogLabelShowsBarAndKeepsTheTypedText() {
    Harness h;
    h.writeStore({});
    Form1& f = h.start();
    Harness::type(f.LogBox, "seg");
    // The click replaces the three stars with the bar but does not touch the text typed so far.
    QTest::mouseClick(f.LogLabel, Qt::LeftButton);
    QCOMPARE(f.LogLabel->text(), QString("|"));
    QCOMPARE(f.LogBox->text(), QString("seg"));
    Harness::type(f.LogBox, "reto");
    // New stars go in front of the bar, one for each of the four keys since the click.
    QCOMPARE(f.LogLabel->text(), QString("****|"));
    // The check uses "seg" and "reto" together, so it succeeds though the label shows four stars.
    QTest::mouseClick(f.Pbut, Qt::LeftButton);
    QVERIFY(f.session.Connected());
}

void SessionTest::clickOnLogLabelWhileConnectedDoesNothing() {
    Harness h;
    h.writeStore({});
    Form1& f = h.start();
    h.login("segreto");
    QTest::mouseClick(f.LogLabel, Qt::LeftButton);
    QCOMPARE(f.LogLabel->text(), QString("Connesso"));
}

void SessionTest::rightPasswordConnects() {
    Harness h;
    h.writeStore({});
    Form1& f = h.start();
    // The class list is hidden until the login succeeds, which makes the later visibility check
    // meaningful.
    QVERIFY(!f.Cbox1->isVisible());
    h.login("segreto");
    QCOMPARE(f.LogLabel->text(), QString("Connesso"));
    QVERIFY(f.Cbox1->isVisible());
    QVERIFY(f.Ckey->isEnabled());
    // A right password is not counted as an attempt.
    QCOMPARE(f.session.Tries(), 0);
    QVERIFY(h.dialogs.shown.empty());
    // The box keeps what was typed; nobody sees it.
    QCOMPARE(f.LogBox->text(), QString("segreto"));
}

void SessionTest::wrongPasswordLeavesNothingTyped() {
    Harness h;
    h.writeStore({});
    Form1& f = h.start();
    Harness::type(f.LogBox, "sbagliata");
    QTest::mouseClick(f.Pbut, Qt::LeftButton);
    // Compares the whole message: text, title, icon and buttons.
    QCOMPARE(h.dialogs.last(), (Message{kWrongPassword, QString(title::kError), Icon::Error, Buttons::Ok}));
    // The entry has to go from three places: the box, the session's own copy and the stars on the
    // label. Text left in the box would be joined to the next attempt.
    QCOMPARE(f.LogBox->text(), QString());
    QCOMPARE(f.session.PassText(), QString());
    QCOMPARE(f.LogLabel->text(), QString());
    QCOMPARE(f.session.Tries(), 1);
    QVERIFY(!f.Cbox1->isVisible());
    QVERIFY(!AnyBoxMentions(h.dialogs, "sbagliata"));
}

// The limit applies to the whole run of the program. Three wrong entries are tolerated, a right
// one in between does not clear the count, and the fourth wrong entry ends the program.
void SessionTest::threeWrongThenRightThenOneMoreWrongAfterBloccoEndsTheProgram() {
    Harness h;
    h.writeStore({});
    Form1& f = h.start();
    for (const char* wrong : {"uno", "due", "tre"}) h.login(wrong);
    QCOMPARE(h.dialogs.shown.size(), std::size_t(3));
    // The third wrong entry brings Tries to 3 without ending anything yet.
    QCOMPARE(h.platform.ended, 0);
    h.login("segreto");
    QVERIFY(f.session.Connected());
    // Still 3 after a successful login. This is why a single wrong entry after "Blocco" is enough
    // to end the program.
    QCOMPARE(f.session.Tries(), 3);

    QTest::mouseClick(f.LockBut, Qt::LeftButton);
    QVERIFY(!f.session.Connected());
    QVERIFY(!f.Cbox1->isVisible());
    h.login("quattro");
    // The message of the attempt comes first, then the end.
    QCOMPARE(h.dialogs.shown.size(), std::size_t(4));
    QCOMPARE(h.dialogs.last().text, kWrongPassword);
    // The harness counts the request to end instead of closing, so the test can go on and see that
    // it came exactly once.
    QCOMPARE(h.platform.ended, 1);
}

void SessionTest::starsTypedWhileConnectedMakeTheNextConnettiACheck() {
    Harness h;
    h.writeStore({});
    Form1& f = h.start();
    h.login("segreto");
    Harness::type(f.LogBox, "x");
    // The star goes in front of the text already there. The label no longer reads exactly
    // "Connesso", and the session counts as not connected.
    QCOMPARE(f.LogLabel->text(), QString("*Connesso"));
    QVERIFY(!f.session.Connected());
    // The "x" joins the password left in the box by the login, so the check now fails. It also
    // clears the label, "Connesso" included.
    QTest::mouseClick(f.Pbut, Qt::LeftButton);
    QCOMPARE(h.dialogs.last().text, kWrongPassword);
    QCOMPARE(f.LogLabel->text(), QString());
}

// An empty entry gets the same "Ripeti Password" box as a real first entry and is counted in
// Tries, but FirstPass stays empty. Two empty entries in a row therefore do not confirm each
// other, and no file is created.
void SessionTest::emptyFirstEntryOnAFirstRunKeepsWaiting() {
    Harness h;
    Form1& f = h.start();
    h.login("");
    QCOMPARE(h.dialogs.last().text, QString("Ripeti Password"));
    QCOMPARE(h.dialogs.last().title, QString(title::kCheck));
    QCOMPARE(h.dialogs.last().icon, Icon::Information);
    QCOMPARE(f.session.Tries(), 1);
    QVERIFY(!f.session.PassMode());
    QVERIFY(f.session.FirstPass().isEmpty());
    // Still the first entry: the next one is taken as such, not as a confirmation.
    h.login("");
    QCOMPARE(h.dialogs.last().text, QString("Ripeti Password"));
    QCOMPARE(f.session.Tries(), 2);
    QVERIFY(f.shared.DataPath.empty());
    QVERIFY(FolderItems(h.current()).isEmpty());
    QVERIFY(FolderItems(h.base()).isEmpty());
}

// The rows differ in how the entry joins the file name. The current folder's path has no final
// slash, so its row supplies one; the base folder's path has one. A second-level entry carries its
// own final slash, a first-level entry does not, and the resulting path must have exactly one
// either way.
void SessionTest::firstRunCreatesTheDataFileInTheChosenFolder_data() {
    QTest::addColumn<QString>("entry");   // empty: nothing chosen
    QTest::addColumn<bool>("inCurrent");  // the file lands in the current folder, else under the base folder
    QTest::addColumn<QString>("relativePath");
    QTest::newRow("nothing chosen") << "" << true << "/Custa.dla";
    QTest::newRow("Documenti") << "Documenti" << false << "Custa.dla";
    QTest::newRow("first level") << "Banca" << false << "Banca/Custa.dla";
    QTest::newRow("second level") << "Banca/Conti/" << false << "Banca/Conti/Custa.dla";
}

void SessionTest::firstRunCreatesTheDataFileInTheChosenFolder() {
    QFETCH(QString, entry);
    QFETCH(bool, inCurrent);
    QFETCH(QString, relativePath);
    Harness h;
    // Made before start, because the list of folders is filled at start-up.
    fs::create_directories(h.base() + "Banca/Conti");
    Form1& f = h.start();
    // "Documenti" stands for the base folder itself and comes first, followed by the folder inside
    // it and then the one a level deeper.
    QCOMPARE(Entries(f.Combo1), QStringList({"Documenti", "Banca", "Banca/Conti/"}));
    // Nothing chosen: the choose-only list shows no entry.
    if (entry.isEmpty())
        f.Combo1->setCurrentIndex(-1);
    else
        ChooseFolder(f, entry);

    h.login("nuova");
    QCOMPARE(h.dialogs.last().text, QString("Ripeti Password"));
    h.login("nuova");

    const std::string path = (inCurrent ? h.current() : h.base()) + relativePath.toStdString();
    const std::string folder = fs::path(path).parent_path().string();
    QCOMPARE(f.shared.DataPath, path);
    // Compares the whole file, so anything written beyond the header line would fail.
    QCOMPARE(FileBytes(path), CreatedFile("nuova"));
    QVERIFY(FolderItems(folder).contains("Custa.dla"));
    // No temporary file may stay beside the data file once it has been written.
    QCOMPARE(FolderItems(folder).filter(".tmp").size(), 0);
    QCOMPARE(f.LogLabel->text(), QString("Connesso"));
    QVERIFY(!f.Combo1->isVisible());
    QVERIFY(f.Cbox1->isVisible());
    QCOMPARE(Entries(f.Cbox1), QStringList({"Carte Credito", "Doc.Personali", "Fotografie"}));
    // The form now works as with an existing file: the next password is checked against it, and
    // the first entry is no longer kept in memory.
    QVERIFY(f.session.PassMode());
    QVERIFY(f.session.FirstPass().isEmpty());
    // The first entry counts as one try; the confirmation that matches it adds none.
    QCOMPARE(f.session.Tries(), 1);

    // The next start finds the new file and asks for its password.
    Form1& next = h.start();
    // Asks whether both paths lead to the same file, since the search at start-up may spell the
    // path differently from the one used to create it.
    QVERIFY(fs::equivalent(next.shared.DataPath, path));
    QVERIFY(next.session.PassMode());
    h.login("nuova");
    QVERIFY(next.session.Connected());
}

void SessionTest::firstRunOnAFreshSystem_data() {
    QTest::addColumn<QString>("entry");  // empty: nothing chosen
    QTest::newRow("Documenti chosen") << "Documenti";
    QTest::newRow("nothing chosen") << "";
}

// No base folder yet: choosing "Documenti" makes it, owner-only whatever the
// umask allows, then the data file in it; with nothing chosen the file lands
// in the current folder and no folder is made.
void SessionTest::firstRunOnAFreshSystem() {
    QFETCH(QString, entry);
    Harness h;
    // Removes the base folder if it is empty and throws if it is not, so this also relies on the
    // harness leaving it empty.
    fs::remove(h.base());
    Form1& f = h.start();
    QCOMPARE(Entries(f.Combo1), QStringList{"Documenti"});
    if (!entry.isEmpty()) ChooseFolder(f, entry);
    // With no bits masked, a folder made with default permissions would be open to others, so the
    // check below shows that the program itself restricts it. The old mask is put back before the
    // first check, because a failing check leaves the method at once and would pass the open mask
    // on to later tests.
    const mode_t umask = ::umask(0);
    h.login("nuova");
    h.login("nuova");
    ::umask(umask);

    QVERIFY2(f.session.Connected(), qPrintable(h.dialogs.last().text));
    const std::string path = entry.isEmpty() ? h.current() + "/Custa.dla" : h.base() + "Custa.dla";
    QCOMPARE(f.shared.DataPath, path);
    QCOMPARE(FileBytes(path), CreatedFile("nuova"));
    if (entry.isEmpty()) {
        QVERIFY(!fs::exists(h.base()));
    } else {
        // Exactly owner read, write and search, that is 0700, with no bit for group or others.
        QCOMPARE(fs::status(h.base()).permissions() & fs::perms::all, fs::perms::owner_all);
        QCOMPARE(FolderItems(h.base()), QStringList{"Custa.dla"});
    }
    Form1& next = h.start();
    QCOMPARE(next.shared.DataPath, path);
    h.login("nuova");
    QVERIFY(next.session.Connected());
}

void SessionTest::wrongConfirmationOnAFirstRunKeepsTheFirstEntry() {
    Harness h;
    Form1& f = h.start();
    h.login("nuova");
    // Differs from the first entry just in the case of one letter, which is enough to be refused.
    h.login("Nuova");
    QCOMPARE(h.dialogs.last().text, kWrongPassword);
    // A wrong confirmation does not start the first run over, so one more right entry is enough to
    // finish it.
    QCOMPARE(f.session.FirstPass(), QString("nuova"));
    QVERIFY(f.shared.DataPath.empty());
    h.login("nuova");
    QVERIFY(f.session.Connected());
    QCOMPARE(FileBytes(h.dataPath()), CreatedFile("nuova"));
    // One for the first entry and one for the wrong confirmation; the right one adds nothing.
    QCOMPARE(f.session.Tries(), 2);
}

// A first run connects by creating the file, and that path leaves Ckey disabled. A login checked
// against the file enables it, so the user has to lock and log in again before changing the
// password.
void SessionTest::changePasswordStaysDisabledAfterAFirstRunUntilBloccoAndLogin() {
    Harness h;
    Form1& f = h.start();
    h.login("nuova");
    h.login("nuova");
    QVERIFY(f.session.Connected());
    QVERIFY(!f.Ckey->isEnabled());
    QTest::mouseClick(f.LockBut, Qt::LeftButton);
    QVERIFY(f.session.PassMode());
    QVERIFY(!f.Ckey->isEnabled());
    h.login("nuova");
    QVERIFY(f.session.Connected());
    QVERIFY(f.Ckey->isEnabled());
}

// The reason is a fragment looked for in the message, so the rest of its wording may change
// without breaking these rows.
void SessionTest::unreadableDataFileAtLoginIsReportedAndNotCounted_data() {
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QTest::newRow("removed after start-up") << true << QByteArray() << "non si trova";
    QTest::newRow("empty") << false << QByteArray() << "vuoto";
    // The first line even reads "segreto", the password about to be typed, but without an RS it is
    // no header and must not be accepted.
    QTest::newRow("first line without RS") << false << QByteArray("segreto\r\nZaltro\r\n") << "non contiene";
}

void SessionTest::unreadableDataFileAtLoginIsReportedAndNotCounted() {
    QFETCH(bool, removed);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    Harness h;
    h.writeStore({});
    Form1& f = h.start();
    // The damage is done after start. Had the file been missing at start-up, the form would have
    // gone into a first run instead of a login.
    if (removed)
        fs::remove(h.dataPath());
    else
        WriteBytes(h.dataPath(), content.toStdString());

    h.login("segreto");
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    QCOMPARE(h.dialogs.last().title, QString(title::kError));
    QCOMPARE(h.dialogs.last().icon, Icon::Error);
    QVERIFY2(h.dialogs.last().text.contains(reason), qPrintable(h.dialogs.last().text));
    QVERIFY(!f.session.Connected());
    QVERIFY(!f.Cbox1->isVisible());
    // A file that cannot be read says nothing about the password, so it must not bring the user
    // closer to the end of the program.
    QCOMPARE(f.session.Tries(), 0);
    QCOMPARE(h.platform.ended, 0);
    // The failed login neither creates the missing file again nor changes the damaged one.
    QCOMPARE(fs::exists(h.dataPath()), !removed);
    if (!removed) QCOMPARE(FileBytes(h.dataPath()), content.toStdString());
}

// Each entry is on the list at start-up but unusable when the file is to be created. The plain
// file "Nota" is listed beside the folders; the other rows become unusable after start.
void SessionTest::folderThatCannotHoldTheDataFileKeepsTheFirstRunGoing_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("shown");  // the path in the message, under the base folder
    QTest::newRow("entry is a plain file") << "Nota"
                                           << "non \u00e8 una cartella"
                                           << "Nota/Custa.dla";
    QTest::newRow("folder gone") << "Banca"
                                 << "non esiste"
                                 << "Banca/Custa.dla";
    QTest::newRow("second-level folder gone") << "Banca/Conti/"
                                              << "non esiste"
                                              << "Banca/Conti/Custa.dla";
    // The file has to appear after start: one already in "Casa" at start-up would be found and
    // opened as the data file.
    QTest::newRow("data file already there") << "Casa"
                                             << "gi\u00e0 un file o una cartella"
                                             << "Casa/Custa.dla";
}

void SessionTest::folderThatCannotHoldTheDataFileKeepsTheFirstRunGoing() {
    QFETCH(QString, entry);
    QFETCH(QString, reason);
    QFETCH(QString, shown);
    Harness h;
    fs::create_directories(h.base() + "Banca/Conti");
    fs::create_directories(h.base() + "Casa");
    WriteBytes(h.base() + "Nota", "appunti");
    Form1& f = h.start();
    // What changes under the program after the start-up listed the folders.
    fs::remove_all(h.base() + "Banca");
    const std::string foreign = "non toccare\r\n";
    WriteBytes(h.base() + "Casa/Custa.dla", foreign);

    ChooseFolder(f, entry);
    h.login("nuova");
    h.login("nuova");
    QCOMPARE(h.dialogs.last().title, QString(title::kError));
    QVERIFY2(h.dialogs.last().text.contains(reason), qPrintable(h.dialogs.last().text));
    // The full path stands on a line of its own in the message, which the line breaks on both
    // sides check.
    QVERIFY2(h.dialogs.last().text.contains("\r\n" + QString::fromStdString(h.base()) + shown + "\r\n"),
             qPrintable(h.dialogs.last().text));
    QVERIFY(!f.session.Connected());
    QVERIFY(f.shared.DataPath.empty());
    // The failure takes back nothing of the first run. The first entry is kept, the folder list
    // stays in view and the confirmation is not counted.
    QVERIFY(!f.session.PassMode());
    QCOMPARE(f.session.FirstPass(), QString("nuova"));
    QVERIFY(f.Combo1->isVisible());
    QCOMPARE(f.session.Tries(), 1);
    // Whatever was in the way keeps its content, a missing folder is not made again, and "Casa"
    // holds nothing beside the file that was there.
    QCOMPARE(FileBytes(h.base() + "Nota"), std::string("appunti"));
    QCOMPARE(FileBytes(h.base() + "Casa/Custa.dla"), foreign);
    QVERIFY(!fs::exists(h.base() + "Banca"));
    QCOMPARE(FolderItems(h.base() + "Casa"), QStringList({"Custa.dla"}));

    // Another folder and the same confirmation finish the first run.
    ChooseFolder(f, "Documenti");
    // One entry is enough, because it is compared with the first entry kept from before the
    // failure.
    h.login("nuova");
    QVERIFY(f.session.Connected());
    QCOMPARE(FileBytes(h.base() + "Custa.dla"), CreatedFile("nuova"));
}

void SessionTest::bloccoDuringAFirstRunKeepsTheFirstRun_data() {
    QTest::addColumn<bool>("afterFirstEntry");
    QTest::newRow("before the first entry") << false;
    QTest::newRow("before the confirmation") << true;
}

// "Blocco" must not turn a first run into a login, since there is no file to check against. An
// entry given before it still counts as the first.
void SessionTest::bloccoDuringAFirstRunKeepsTheFirstRun() {
    QFETCH(bool, afterFirstEntry);
    Harness h;
    Form1& f = h.start();
    if (afterFirstEntry) h.login("nuova");
    QTest::mouseClick(f.LockBut, Qt::LeftButton);
    QVERIFY(!f.session.PassMode());
    QVERIFY(f.Combo1->isVisible());

    const std::size_t boxesBefore = h.dialogs.shown.size();
    h.login("nuova");
    if (!afterFirstEntry) {
        QCOMPARE(h.dialogs.last().text, QString("Ripeti Password"));
        h.login("nuova");
    }
    QVERIFY(f.session.Connected());
    QCOMPARE(FileBytes(h.dataPath()), CreatedFile("nuova"));
    // With the first entry made before "Blocco", the next one confirms it and adds no box.
    // Otherwise "Ripeti Password" has to appear once more.
    QCOMPARE(h.dialogs.shown.size(), boxesBefore + (afterFirstEntry ? 0 : 1));
}

// Three reasons for refusal, each tried at a login and at a first run: a character with no byte in
// Windows-1252, a control character, and a byte the cipher cannot shift. The last column is the
// character that must not appear in the message.
void SessionTest::passwordThatCannotBeStoredIsRefused_data() {
    QTest::addColumn<bool>("firstRun");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("offending");
    const QString outside = QString("pass") + QChar(0x0141) + "wd";  // Ł has no Windows-1252 byte
    const QString control = QString("pass\twd");
    const QString unshiftable = QString(QChar(0x00FF));  // ÿ would pass 255
    for (const bool firstRun : {false, true}) {
        // Put in front of the row names so that the two passes of the loop give different ones.
        const QByteArray run = firstRun ? "first run, " : "login, ";
        QTest::newRow(run + "outside Windows-1252")
            << firstRun << outside << "non pu\u00f2 conservare" << QString(QChar(0x0141));
        QTest::newRow(run + "control character") << firstRun << control << "di controllo" << QString("\t");
        QTest::newRow(run + "cannot be enciphered") << firstRun << unshiftable << "cifrario" << unshiftable;
    }
}

void SessionTest::passwordThatCannotBeStoredIsRefused() {
    QFETCH(bool, firstRun);
    QFETCH(QString, password);
    QFETCH(QString, reason);
    QFETCH(QString, offending);
    Harness h;
    if (!firstRun) h.writeStore({});
    Form1& f = h.start();
    const std::size_t boxesBefore = h.dialogs.shown.size();
    h.login(password);
    QCOMPARE(h.dialogs.shown.size(), boxesBefore + 1);
    QCOMPARE(h.dialogs.last().title, QString(title::kInvalidText));
    QCOMPARE(h.dialogs.last().icon, Icon::Warning);
    QVERIFY2(h.dialogs.last().text.contains(reason), qPrintable(h.dialogs.last().text));
    // Not one character of a password shows anywhere.
    QVERIFY(!AnyBoxMentions(h.dialogs, offending));
    // The refusal comes before the entry is counted or compared, so it costs no attempt. Nor does
    // it become the first entry of a first run.
    QCOMPARE(f.session.Tries(), 0);
    QVERIFY(f.session.FirstPass().isEmpty());
    QVERIFY(f.session.PassText().isEmpty());
    QCOMPARE(f.LogBox->text(), QString());
    QVERIFY(!f.session.Connected());
    // A refused first run leaves both folders empty; a refused login leaves the file byte for byte
    // as writeStore made it.
    if (firstRun)
        QVERIFY(FolderItems(h.base()).isEmpty() && FolderItems(h.current()).isEmpty());
    else
        QCOMPARE(FileBytes(h.dataPath()), JoinLines(StoreLines({})));
}

#ifdef _WIN32
// The suggested command differs in the inheritance flags: (OI)(CI) makes a folder's grant pass on
// to the files and subfolders in it, which has no meaning for a single file.
void SessionTest::othersWriteInTheAccessListIsMendedWithIcacls_data() {
    QTest::addColumn<bool>("onFolder");
    QTest::addColumn<QString>("mend");
    QTest::newRow("file") << false << "/grant:r \"%USERNAME%:F\"";
    QTest::newRow("folder") << true << "/grant:r \"%USERNAME%:(OI)(CI)F\"";
}

void SessionTest::othersWriteInTheAccessListIsMendedWithIcacls() {
    QFETCH(bool, onFolder);
    QFETCH(QString, mend);
    Harness h;
    h.writeStore({});
    // Access is opened before start, because the warning is expected from start-up itself, without
    // any login.
    QVERIFY(arcavo::testing::LetEveryoneWrite(onFolder ? h.current() : h.dataPath()));
    h.start();
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    const QString text = h.dialogs.last().text;
    QVERIFY2(text.startsWith("Altri utenti di questo computer"), qPrintable(text));
    // The two commands are joined by &&, so the grant runs if the reset succeeded. /grant:r
    // replaces the user's earlier explicit grants instead of adding to them.
    QVERIFY2(text.contains("icacls \"") && text.contains("/reset && icacls") && text.contains(mend), qPrintable(text));
    QVERIFY2(!text.contains("chmod"), qPrintable(text));
}
#endif

QTEST_MAIN(SessionTest)

#include "test_session.moc"
