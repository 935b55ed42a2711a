// Changing the password: the confirmation box, the data file left in place
// while the new password is typed twice, the new header written at the
// second entry, the failures that must leave the data file whole, and the
// start-up's word on backups left beside the data file or in its place.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cerrno>
#include <filesystem>
#include <optional>

#include <sys/stat.h>

#include "shell/session.h"
#include "shell/titles.h"
#include "storage/datafile.h"
#include "storage/dataformat.h"
#include "storage/filesystem.h"
#include "tests/support/faulty_filesystem.h"
#include "tests/support/harness.h"
#include "tests/support/start_steps.h"

namespace fs = std::filesystem;
using arcavo::testing::FaultyFileSystem;
using arcavo::testing::FolderState;
using arcavo::testing::Op;
using arcavo::testing::StateOf;
using start_steps::StartConnected;

namespace {

// Walks the password change through its stages and compares the folder, byte for byte, with what
// the store's lines should give. StartChange() queues the box's answer and triggers Ckey;
// h.login() then types both the new password and its repetition, and its meaning depends on the
// session: a login, a first entry or a confirmation. Reheaded() builds the file expected after
// success, StoreBytes() the one expected after a cancel, a lock or a failure. Write failures come
// from a FaultyFileSystem put in place for the second entry alone, and the backup tests lay their
// .Bak files before the window starts.
StoreContent Store() {
    StoreContent store;
    store.classes.push_back({"Conti", {"Banca", "Nr.Conto", "IBAN", "", "", "", "", "", ""}});
    store.records.push_back({0, {"Visa", "Banca Uno", "4111 1111", "Mario Rossi", "12/30", "800", "", "1234", "", ""}});
    store.records.push_back({3, {"Conto casa", "Banca Due", "0042", "IT60X", "", "", "", "", "", ""}});
    return store;
}

// The store as the data file holds it before any change.
std::string StoreBytes() { return JoinLines(StoreLines(Store())); }

// The store's lines with another password in the header.
std::string Reheaded(const StoreContent& store, const QString& password, std::string_view tag) {
    std::vector<std::string> lines = StoreLines(store);
    lines[0] = arcavo::HeaderLine(Bytes(password), tag);
    return JoinLines(lines);
}

// Swaps the last three characters: "Custa.dla" becomes "Custa.Bak". The path must therefore end in
// a three-letter extension.
std::string BackupOf(const std::string& dataPath) { return dataPath.substr(0, dataPath.size() - 3) + "Bak"; }

// "Cambia password" answered with `answer`.
void StartChange(Harness& h, Answer answer) {
    // The answer has to be waiting before trigger(), which runs the whole question before it
    // returns.
    h.dialogs.answer(answer);
    h.form().Ckey->trigger();
}

// Needs a connected window: the first login() gives the new password, the second confirms it.
void ChangePassword(Harness& h, const QString& password) {
    StartChange(h, Answer::Ok);
    h.login(password);
    h.login(password);
}

// The folder holds the data file with these bytes and nothing else.
bool OnlyTheDataFile(const Harness& h, const std::string& bytes) {
    // Comparing the whole folder also catches a lock file, a half-written new file or a backup
    // left behind.
    return StateOf(h.current()) == FolderState{{"Custa.dla", bytes}};
}

}  // namespace

// Each test makes its own Harness and window, so none relies on a password or file another has
// left.
class PasswordChangeTest : public QObject {
    Q_OBJECT
private slots:
    void fileStaysInPlaceWhileTheNewPasswordIsTyped();
    void completedChangeRewritesOnlyTheHeader();
    void changesOfAnotherProgramDuringTheEntriesAreKept();
    void wrongConfirmationKeepsTheFirstEntry();
    void cancelChangesNothing();
    void changeIsIgnoredUnlessConnected();
    void secondChangeInTheSameRunWorksLikeTheFirst();
    void dataFileInASecondLevelFolder();
    void lockDuringAChangeEndsIt_data();
    void lockDuringAChangeEndsIt();
    void firstLineHoldingMoreIsRefused_data();
    void firstLineHoldingMoreIsRefused();
    void failedRewriteLeavesTheOldFile_data();
    void failedRewriteLeavesTheOldFile();
    void startUpGivesBackALoneBackup();
    void startUpTellsOfLeftoverBackupsOnce_data();
    void startUpTellsOfLeftoverBackupsOnce();
    void changeBesideAnOldBackupLeavesItAndSaysSo();
};

void PasswordChangeTest::fileStaysInPlaceWhileTheNewPasswordIsTyped() {
    Harness h;
    Form1& f = StartConnected(h, Store());
    const std::string before = FileBytes(h.dataPath());
    StartChange(h, Answer::Ok);
    QCOMPARE(h.dialogs.last(), (Message{QString("Confermi il cambio password ?"), QString(title::kPasswordChange),
                                        Icon::Question, Buttons::OkCancel, Answer::Cancel}));
    QVERIFY(OnlyTheDataFile(h, before));
    QCOMPARE(f.LogLabel->text(), QString());
    QCOMPARE(f.LogBox->text(), QString());
    // While the first entry is awaited KeyChange() is true and PassMode() false; that entry turns
    // PassMode() back on, and a finished change ends with KeyChange() false and PassMode() true.
    QVERIFY(f.session.KeyChange());
    QVERIFY(!f.session.PassMode());
    QVERIFY(f.Cbox1->isVisible());

    h.login("nuova");
    QCOMPARE(h.dialogs.last(), (Message{QString("Ripeti Password"), QString(title::kCheck), Icon::Information}));
    QVERIFY(OnlyTheDataFile(h, before));
    QVERIFY(f.session.PassMode());

    h.login("nuovo");
    QCOMPARE(h.dialogs.last().text, QString("Password Errata\r\n  Riprova"));
    QVERIFY(OnlyTheDataFile(h, before));
    QVERIFY(!f.session.Connected());
}

void PasswordChangeTest::completedChangeRewritesOnlyTheHeader() {
    Harness h;
    // Written by hand instead of through StartConnected(), because the mode has to be set between
    // writing the file and opening it.
    h.writeStore(Store());
    ::chmod(h.dataPath().c_str(), 0640);
    Form1& f = h.start();
    h.login("segreto");
    StartChange(h, Answer::Ok);
    h.login("nuova");
    // Taken before the second entry so that the count shows a success brings no box of its own.
    const std::size_t boxes = h.dialogs.shown.size();
    h.login("nuova");

    QCOMPARE(h.dialogs.shown.size(), boxes);
    QVERIFY(OnlyTheDataFile(h, Reheaded(Store(), "nuova", arcavo::kChangeTag)));
    struct stat st {};
    QCOMPARE(::stat(h.dataPath().c_str(), &st), 0);
    // The mask leaves the permission bits. 0640 is not what a new file usually gets under the
    // common umask 022, which would be 0644, so the mode must have been carried over from the old
    // file.
    QCOMPARE(st.st_mode & 0777, 0640u);
    QCOMPARE(f.LogLabel->text(), QString("Connesso"));
    QVERIFY(!f.session.KeyChange());
    QVERIFY(f.session.PassMode());
    QVERIFY(f.session.FirstPass().isEmpty());
    QVERIFY(f.Ckey->isEnabled());
    // Three classes that exist without being in the store's list, plus "Conti", which is why its
    // record has class index 3.
    QCOMPARE(f.Cbox1->count(), 4);

    // Locking and logging in again puts the new header to use: the old password must fail and the
    // new one open the file.
    QTest::mouseClick(f.LockBut, Qt::LeftButton);
    h.login("segreto");
    // A failed login has three spaces before "Riprova", a failed confirmation two; the exact text
    // tells which check refused the entry.
    QCOMPARE(h.dialogs.last().text, QString("Password Errata\r\n   Riprova"));
    h.login("nuova");
    QVERIFY(f.session.Connected());
}

// With the file in place another program may save a record while the new
// password is typed; the new header goes in front of that record too.
void PasswordChangeTest::changesOfAnotherProgramDuringTheEntriesAreKept() {
    Harness h;
    StartConnected(h, Store());
    StartChange(h, Answer::Ok);
    h.login("nuova");
    StoreContent added = Store();
    added.records.push_back({1, {"Patente", "U1234", "Motorizzazione", "", "", "", "", "", "", ""}});
    // The new record comes last in StoreLines(), so back() is its line, appended straight to the
    // file past the running window.
    QVERIFY(arcavo::AppendLine(h.dataPath(), StoreLines(added).back()).ok());
    h.login("nuova");
    QVERIFY(h.form().session.Connected());
    // A rewrite from lines remembered at the confirmation box would lose the added record and fail
    // here.
    QVERIFY(OnlyTheDataFile(h, Reheaded(added, "nuova", arcavo::kChangeTag)));
}

void PasswordChangeTest::wrongConfirmationKeepsTheFirstEntry() {
    Harness h;
    Form1& f = StartConnected(h, Store());
    StartChange(h, Answer::Ok);
    h.login("nuova");
    h.login("nuovo");
    QCOMPARE(h.dialogs.last().text, QString("Password Errata\r\n  Riprova"));
    QCOMPARE(h.dialogs.last().title, QString(title::kError));
    // A mismatch does not restart the change: the first entry stays, so one right repetition is
    // enough to finish.
    QCOMPARE(f.session.FirstPass(), QString("nuova"));
    QCOMPARE(f.session.Tries(), 2);
    h.login("nuova");
    QVERIFY(f.session.Connected());
    QVERIFY(OnlyTheDataFile(h, Reheaded(Store(), "nuova", arcavo::kChangeTag)));
}

void PasswordChangeTest::cancelChangesNothing() {
    Harness h;
    Form1& f = StartConnected(h, Store());
    StartChange(h, Answer::Cancel);
    QVERIFY(OnlyTheDataFile(h, StoreBytes()));
    QCOMPARE(f.LogLabel->text(), QString("Connesso"));
    QVERIFY(!f.session.KeyChange());
    QVERIFY(f.session.PassMode());
}

void PasswordChangeTest::changeIsIgnoredUnlessConnected() {
    Harness h;
    Form1& f = StartConnected(h, Store());
    QTest::mouseClick(f.LockBut, Qt::LeftButton);
    // The menu item stays enabled after the lock, so the trigger does reach its handler, and the
    // refusal has to come from there without even a question.
    QVERIFY(f.Ckey->isEnabled());
    StartChange(h, Answer::Ok);
    QVERIFY(h.dialogs.shown.empty());
    QCOMPARE(FileBytes(h.dataPath()), StoreBytes());
    QVERIFY(!f.session.KeyChange());
}

void PasswordChangeTest::secondChangeInTheSameRunWorksLikeTheFirst() {
    Harness h;
    Form1& f = StartConnected(h, Store());
    ChangePassword(h, "nuova");
    StartChange(h, Answer::Ok);
    h.login("terza");
    // Being asked to repeat shows that "terza" was taken as a first entry and not compared with
    // "nuova" from the change before.
    QCOMPARE(h.dialogs.last().text, QString("Ripeti Password"));
    QCOMPARE(f.session.FirstPass(), QString("terza"));
    h.login("terza");
    QVERIFY(f.session.Connected());
    QVERIFY(OnlyTheDataFile(h, Reheaded(Store(), "terza", arcavo::kChangeTag)));
}

void PasswordChangeTest::dataFileInASecondLevelFolder() {
    Harness h;
    // Only this nested folder gets a data file, so the start has to find it two levels below the
    // base.
    fs::create_directories(h.base() + "A/B");
    const std::string dataPath = h.base() + "A/B/Custa.dla";
    WriteBytes(dataPath, StoreBytes());
    Form1& f = h.start();
    QCOMPARE(f.shared.DataPath, dataPath);
    h.login("segreto");
    ChangePassword(h, "nuova");
    QVERIFY(f.session.Connected());
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // the macro's arguments.
    QCOMPARE(StateOf(h.base() + "A/B"), (FolderState{{"Custa.dla", Reheaded(Store(), "nuova", arcavo::kChangeTag)}}));
    // The rewrite must follow shared.DataPath and not leave a file in the harness's usual place.
    QVERIFY(!fs::exists(h.dataPath()));
}

void PasswordChangeTest::lockDuringAChangeEndsIt_data() {
    QTest::addColumn<bool>("firstEntryMade");
    QTest::newRow("before the first entry") << false;
    QTest::newRow("after the first entry") << true;
}

// "Blocco" in the middle of a change: the locked window must not take a new
// password from whoever comes next, not even an empty one; the change ends
// and the password of the file is asked for.
void PasswordChangeTest::lockDuringAChangeEndsIt() {
    QFETCH(bool, firstEntryMade);
    Harness h;
    Form1& f = StartConnected(h, Store());
    StartChange(h, Answer::Ok);
    if (firstEntryMade) h.login("nuova");
    QTest::mouseClick(f.LockBut, Qt::LeftButton);
    QVERIFY(!f.session.KeyChange());
    QVERIFY(f.session.FirstPass().isEmpty());

    // The lock clears FirstPass(), and an empty entry equals an empty first password, so it would
    // pass as a confirmation if the change were still open.
    for (const QString& entry : {QString(), QString("nuova")}) {
        h.login(entry);
        QCOMPARE(h.dialogs.last().text, QString("Password Errata\r\n   Riprova"));
        QVERIFY(!f.session.Connected());
    }
    // Checked before the right password is typed, so that nothing but the lock and the two refused
    // entries can have touched the file.
    QVERIFY(OnlyTheDataFile(h, StoreBytes()));
    h.login("segreto");
    QVERIFY(f.session.Connected());
    QVERIFY(!f.Cbox1->isHidden());
}

void PasswordChangeTest::firstLineHoldingMoreIsRefused_data() {
    QTest::addColumn<bool>("atConfirmation");
    QTest::newRow("found at the confirmation box") << false;
    QTest::newRow("written meanwhile, found at the second entry") << true;
}

// A first line with more than the password and its tag would lose the rest.
void PasswordChangeTest::firstLineHoldingMoreIsRefused() {
    QFETCH(bool, atConfirmation);
    Harness h;
    Form1& f = StartConnected(h, Store());
    std::vector<std::string> lines = StoreLines(Store());
    lines[0] += "altri dati";
    const std::string longer = JoinLines(lines);
    // The longer line appears after the login in both rows. Written here, the change is refused at
    // the box and no password is typed; written between the entries, the refusal comes from the
    // second one.
    if (!atConfirmation) WriteBytes(h.dataPath(), longer);
    StartChange(h, Answer::Ok);
    if (atConfirmation) {
        h.login("nuova");
        WriteBytes(h.dataPath(), longer);
        h.login("nuova");
    }
    QCOMPARE(h.dialogs.last(),
             (Message{QString("La password non \u00e8 stata cambiata: la prima riga del file dati contiene, oltre alla "
                              "password, altri dati (forse il file \u00e8 stato salvato da un altro programma), che il "
                              "cambio cancellerebbe.\r\nIl file dati \u00e8 rimasto com'era."),
                      QString(title::kError), Icon::Error}));
    QVERIFY(OnlyTheDataFile(h, longer));
    // A refusal ends the change but not the session, which stays connected.
    QVERIFY(f.session.Connected());
    QVERIFY(!f.session.KeyChange());
    QVERIFY(f.session.FirstPass().isEmpty());
}

void PasswordChangeTest::failedRewriteLeavesTheOldFile_data() {
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("callNo");  // of that operation, from the second entry on
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason");
    // The opens: the first line read, the lock file, the data file's own
    // lock, the data file for writing, the data file for its attributes, the
    // new file.
    QTest::newRow("data file may not be written") << int(Op::Open) << 4 << EACCES << "manca il permesso";
    // Sixth in the list above. These numbers follow the order of the opens, so an open added or
    // dropped earlier in the rewrite shifts this 6 and the 4 before it.
    QTest::newRow("new file cannot be made") << int(Op::Open) << 6 << EROFS << "sola lettura";
    QTest::newRow("disk full while writing") << int(Op::Write) << 1 << ENOSPC << "il disco \u00e8 pieno";
    QTest::newRow("flush fails") << int(Op::Fsync) << 1 << EIO << "errore di lettura o scrittura";
    // By now the new file has been written under another name; the check for a single file in the
    // folder demands that it be removed again.
    QTest::newRow("rename refused") << int(Op::Rename) << 1 << EACCES << "manca il permesso";
}

void PasswordChangeTest::failedRewriteLeavesTheOldFile() {
    QFETCH(int, op);
    QFETCH(int, callNo);
    QFETCH(int, error);
    QFETCH(QString, reason);
    Harness h;
    Form1& f = StartConnected(h, Store());
    StartChange(h, Answer::Ok);
    h.login("nuova");
    const std::size_t boxes = h.dialogs.shown.size();
    FaultyFileSystem faulty(static_cast<Op>(op), callNo, error);
    {
        // In force only inside this block, so the checks below and the later login run on the real
        // file system.
        arcavo::ScopedFileSystem scoped(faulty);
        h.login("nuova");
    }
    // Tells a fault that never struck, because of a wrong call number, apart from a failure
    // handled badly.
    QVERIFY(faulty.fired());
    QCOMPARE(h.dialogs.shown.size(), boxes + 1);
    const Message& box = h.dialogs.last();
    QCOMPARE(box.title, QString(title::kError));
    QCOMPARE(box.icon, Icon::Error);
    QVERIFY2(box.text.startsWith("La password non \u00e8 stata cambiata.\r\n"), qPrintable(box.text));
    QVERIFY2(box.text.contains(reason), qPrintable(box.text));
    QVERIFY2(box.text.endsWith("\r\nLa password resta quella di prima."), qPrintable(box.text));
    QVERIFY(OnlyTheDataFile(h, StoreBytes()));
    QVERIFY(f.session.Connected());
    QVERIFY(!f.session.KeyChange());
    QVERIFY(f.session.FirstPass().isEmpty());
    QCOMPARE(f.LogBox->text(), QString());

    // Proves by use what the unchanged bytes suggest: the old password still opens the file.
    QTest::mouseClick(f.LockBut, Qt::LeftButton);
    h.login("segreto");
    QVERIFY(f.session.Connected());
}

void PasswordChangeTest::startUpGivesBackALoneBackup() {
    Harness h;
    const std::string content = StoreBytes();
    // The backup lies alone, with no data file; the start must give it back its name rather than
    // treat the folder as a first run.
    WriteBytes(BackupOf(h.dataPath()), content);
    Form1& f = h.start();
    QCOMPARE(FileBytes(h.dataPath()), content);
    QVERIFY(!fs::exists(BackupOf(h.dataPath())));
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    QCOMPARE(h.dialogs.last().title, QString(title::kRestore));
    QVERIFY(f.session.PassMode());
    QVERIFY(!f.Combo1->isVisible());
    QCOMPARE(f.shared.DataPath, h.dataPath());
    h.login("segreto");
    QVERIFY(f.session.Connected());
}

void PasswordChangeTest::startUpTellsOfLeftoverBackupsOnce_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("text");  // with %1 for the lines naming the files
    QTest::newRow("one") << QStringList{"Custa.Bak"}
                         << "Accanto al file dati c'\u00e8 un backup che un salvataggio interrotto (una modifica o un "
                            "cambio password) non ha fatto in tempo a cancellare:%1\r\n"
                            "Contiene uno stato precedente dell'archivio: si apre con la password di allora e "
                            "pu\u00f2 contenere record cancellati in seguito. Il programma non lo usa e non lo "
                            "tocca.\r\nSe vuoi tenerlo, spostalo in un luogo sicuro fuori da questa cartella; "
                            "altrimenti cancellalo.\r\nLe modifiche e il cambio password funzionano lo stesso.";
    QTest::newRow("two") << QStringList{"Custa.Bak", "Custa.Bak1"}
                         << "Accanto al file dati ci sono dei backup che un salvataggio interrotto (una modifica o "
                            "un cambio password) non ha fatto in tempo a cancellare:%1\r\n"
                            "Contengono uno stato precedente dell'archivio: si aprono con la password di allora e "
                            "possono contenere record cancellati in seguito. Il programma non li usa e non li "
                            "tocca.\r\nSe vuoi tenerli, spostali in un luogo sicuro fuori da questa cartella; "
                            "altrimenti cancellali.\r\nLe modifiche e il cambio password funzionano lo stesso.";
}

// A backup beside a whole data file (a run that ended before removing it)
// is told of at every start, once, before the password is asked for; it is
// never deleted, and a later rewrite does not tell of it again.
void PasswordChangeTest::startUpTellsOfLeftoverBackupsOnce() {
    QFETCH(QStringList, names);
    QFETCH(QString, text);
    Harness h;
    h.writeStore(Store());
    StoreContent older;
    // Another password gives the backup bytes that differ from the store's, so an overwritten or
    // swapped file would be noticed.
    older.password = "vecchia";
    const std::string oldBackup = JoinLines(StoreLines(older));
    QString lines;
    for (const QString& name : names) {
        WriteBytes(h.current() + "/" + name.toStdString(), oldBackup);
        // Each path opens its own line, so %1 becomes a line break and the folder with /Custa.Bak,
        // then the same with /Custa.Bak1 in the second row.
        lines += "\r\n" + QString::fromStdString(h.current()) + "/" + name;
    }
    const Message expected{text.arg(lines), QString(title::kBackup), Icon::Information};
    for (int run = 0; run < 2; ++run) {
        Form1& f = run == 0 ? h.start() : h.restart();
        // One box in the second run as well: restart() begins with an empty list of shown boxes.
        QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
        QCOMPARE(h.dialogs.last(), expected);
        QVERIFY(f.session.PassMode());
        h.login("segreto");
        QVERIFY(f.session.Connected());
        // A rewrite in each run, of another record each time.
        h.chooseClass(run == 0 ? "Carte Credito" : "Conti");
        // The first run deletes "Visa", so the second needs a record that is still there.
        h.chooseRecord(run == 0 ? "Visa" : "Conto casa");
        h.dialogs.answer(Answer::Yes);
        f.DRec->trigger();
        // The start-up's box and the question make two; a rewrite that spoke of the backups again
        // would make three.
        QCOMPARE(h.dialogs.shown.size(), std::size_t(2));  // the deletion's question
        for (const QString& name : names) QCOMPARE(FileBytes(h.current() + "/" + name.toStdString()), oldBackup);
    }
}

void PasswordChangeTest::changeBesideAnOldBackupLeavesItAndSaysSo() {
    Harness h;
    h.writeStore(Store());
    StoreContent older;
    older.password = "vecchia";
    const std::string oldBackup = JoinLines(StoreLines(older));
    WriteBytes(BackupOf(h.dataPath()), oldBackup);
    Form1& f = h.start();
    h.login("segreto");
    StartChange(h, Answer::Ok);
    h.login("nuova");
    QVERIFY((StateOf(h.current()) == FolderState{{"Custa.dla", StoreBytes()}, {"Custa.Bak", oldBackup}}));
    h.login("nuova");
    QVERIFY(f.session.Connected());
    // The backup keeps its bytes, so the change has not replaced it with a copy of the current
    // file.
    QVERIFY((StateOf(h.current()) ==
             FolderState{{"Custa.dla", Reheaded(Store(), "nuova", arcavo::kChangeTag)}, {"Custa.Bak", oldBackup}}));
    QCOMPARE(h.dialogs.last(),
             (Message{QString("La password \u00e8 stata cambiata. Accanto al file dati resta un backup di una "
                              "volta\r\n%1\r\nContiene uno stato precedente dell'archivio: si apre con la password "
                              "di allora e pu\u00f2 contenere record cancellati in seguito. Il programma non lo usa "
                              "e non lo tocca.\r\nSe vuoi tenerlo, spostalo in un luogo sicuro fuori da questa "
                              "cartella; altrimenti cancellalo.")
                          .arg(QString::fromStdString(BackupOf(h.dataPath()))),
                      QString(title::kPasswordChange), Icon::Information}));

    // A second change beside it works the same, and says so again.
    ChangePassword(h, "terza");
    QVERIFY((StateOf(h.current()) ==
             FolderState{{"Custa.dla", Reheaded(Store(), "terza", arcavo::kChangeTag)}, {"Custa.Bak", oldBackup}}));
    QVERIFY(h.dialogs.last().text.startsWith("La password \u00e8 stata cambiata."));
}

QTEST_MAIN(PasswordChangeTest)
#include "test_password_change.moc"
