// Changing the password: the confirmation box, the move to the backup, the
// new header, the failures that must leave the data file whole, and the
// start-up that gives back a data file left under its backup's name.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cerrno>
#include <filesystem>

#include "storage/dataformat.h"
#include "storage/filesystem.h"
#include "tests/support/faulty_filesystem.h"
#include "tests/support/harness.h"
#include "tests/support/start_steps.h"

namespace fs = std::filesystem;
using start_steps::StartConnected;

namespace {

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

std::string BackupOf(const std::string& dataPath) { return dataPath.substr(0, dataPath.size() - 3) + "Bak"; }

// "Cambia password" answered with `answer`.
void StartChange(Harness& h, Answer answer) {
    h.dialogs.answer(answer);
    h.form().Ckey->trigger();
}

void ChangePassword(Harness& h, const QString& password) {
    StartChange(h, Answer::Ok);
    h.login(password);
    h.login(password);
}

// Renames fail as they do in a folder the user may not write to.
class RefusedRenames final : public arcavo::FileSystem {
public:
    int renameNoReplace(const std::string&, const std::string&) override {
        errno = EACCES;
        return -1;
    }
};

}  // namespace

class PasswordChangeTest : public QObject {
    Q_OBJECT
private slots:
    void changeAsksFirstAndMovesTheFileAside();
    void completedChangeRewritesOnlyTheHeader();
    void wrongConfirmationKeepsTheFirstEntry();
    void cancelChangesNothing();
    void changeIsIgnoredUnlessConnected();
    void secondChangeInTheSameRunWorksLikeTheFirst();
    void dataFileInASecondLevelFolder();
    void failedMoveLeavesTheSessionConnected_data();
    void failedMoveLeavesTheSessionConnected();
    void unreadableBackupAtConfirmationWritesNothingAndKeepsWaiting();
    void attributeTheNewFileCannotTakeStopsTheChangeBeforeTheMove();
    void startUpGivesBackALoneBackup();
    void startUpWithDataFileAndBackupKeepsBoth();
};

void PasswordChangeTest::changeAsksFirstAndMovesTheFileAside() {
    Harness h;
    Form1& f = StartConnected(h, Store());
    const std::string before = FileBytes(h.dataPath());
    StartChange(h, Answer::Ok);
    const Message& box = h.dialogs.last();
    QCOMPARE(box, (Message{QString("Confermi il cambio password ?"), QString("Cambia Password"), Icon::Question,
                           Buttons::OkCancel, Answer::Cancel}));
    QVERIFY(!fs::exists(h.dataPath()));
    QCOMPARE(FileBytes(BackupOf(h.dataPath())), before);
    QCOMPARE(f.st.PathStem, h.current() + "/Custa.");
    QCOMPARE(f.LogLabel->text(), QString());
    QCOMPARE(f.LogBox->text(), QString());
    QVERIFY(f.st.KeyChange);
    QVERIFY(!f.st.PassMode);
    QVERIFY(f.Cbox1->isVisible());
}

void PasswordChangeTest::completedChangeRewritesOnlyTheHeader() {
    Harness h;
    Form1& f = StartConnected(h, Store());
    StartChange(h, Answer::Ok);
    h.login("nuova");
    QCOMPARE(h.dialogs.last().text, QString("Ripeti Password"));
    QVERIFY(f.st.PassMode);
    h.login("nuova");

    QCOMPARE(FileBytes(h.dataPath()), Reheaded(Store(), "nuova", arcavo::kChangeTag));
    QVERIFY(!fs::exists(BackupOf(h.dataPath())));
    QCOMPARE(f.LogLabel->text(), QString("Connesso"));
    QVERIFY(!f.st.KeyChange);
    QVERIFY(f.st.PassMode);
    QVERIFY(f.st.FirstPass.isEmpty());
    QVERIFY(f.Ckey->isEnabled());
    QCOMPARE(f.Cbox1->count(), 4);

    QTest::mouseClick(f.LockBut, Qt::LeftButton);
    h.login("segreto");
    QCOMPARE(h.dialogs.last().text, QString("Password Errata\r\n   Riprova"));
    h.login("nuova");
    QVERIFY(f.session.Connected());
}

void PasswordChangeTest::wrongConfirmationKeepsTheFirstEntry() {
    Harness h;
    Form1& f = StartConnected(h, Store());
    StartChange(h, Answer::Ok);
    h.login("nuova");
    h.login("nuovo");
    QCOMPARE(h.dialogs.last().text, QString("Password Errata\r\n  Riprova"));
    QCOMPARE(h.dialogs.last().title, QString("Errore !"));
    QCOMPARE(f.st.FirstPass, QString("nuova"));
    QCOMPARE(f.st.Tries, 2);
    QVERIFY(!fs::exists(h.dataPath()));
    h.login("nuova");
    QVERIFY(f.session.Connected());
    QCOMPARE(FileBytes(h.dataPath()), Reheaded(Store(), "nuova", arcavo::kChangeTag));
}

void PasswordChangeTest::cancelChangesNothing() {
    Harness h;
    Form1& f = StartConnected(h, Store());
    StartChange(h, Answer::Cancel);
    QCOMPARE(FileBytes(h.dataPath()), StoreBytes());
    QVERIFY(!fs::exists(BackupOf(h.dataPath())));
    QCOMPARE(f.LogLabel->text(), QString("Connesso"));
    QVERIFY(!f.st.KeyChange);
    QVERIFY(f.st.PassMode);
}

void PasswordChangeTest::changeIsIgnoredUnlessConnected() {
    Harness h;
    Form1& f = StartConnected(h, Store());
    QTest::mouseClick(f.LockBut, Qt::LeftButton);
    QVERIFY(f.Ckey->isEnabled());
    StartChange(h, Answer::Ok);
    QVERIFY(h.dialogs.shown.empty());
    QCOMPARE(FileBytes(h.dataPath()), StoreBytes());
    QVERIFY(!f.st.KeyChange);
}

void PasswordChangeTest::secondChangeInTheSameRunWorksLikeTheFirst() {
    Harness h;
    Form1& f = StartConnected(h, Store());
    ChangePassword(h, "nuova");
    StartChange(h, Answer::Ok);
    h.login("terza");
    QCOMPARE(h.dialogs.last().text, QString("Ripeti Password"));
    QCOMPARE(f.st.FirstPass, QString("terza"));
    h.login("terza");
    QVERIFY(f.session.Connected());
    QCOMPARE(FileBytes(h.dataPath()), Reheaded(Store(), "terza", arcavo::kChangeTag));
    QVERIFY(!fs::exists(BackupOf(h.dataPath())));
}

void PasswordChangeTest::dataFileInASecondLevelFolder() {
    Harness h;
    fs::create_directories(h.base() + "A/B");
    const std::string dataPath = h.base() + "A/B/Custa.dla";
    WriteBytes(dataPath, StoreBytes());
    Form1& f = h.start();
    QCOMPARE(f.st.DataPath, dataPath);
    h.login("segreto");
    ChangePassword(h, "nuova");
    QVERIFY(f.session.Connected());
    QCOMPARE(FileBytes(h.base() + "A/B/Custa.dla"), Reheaded(Store(), "nuova", arcavo::kChangeTag));
    QVERIFY(!fs::exists(h.base() + "A/B/Custa.Bak"));
    QVERIFY(!fs::exists(h.dataPath()));
}

void PasswordChangeTest::failedMoveLeavesTheSessionConnected_data() {
    QTest::addColumn<bool>("backupThere");
    QTest::addColumn<QString>("reason");
    QTest::newRow("backup already there") << true << "gi\u00e0 un backup";
    QTest::newRow("no permission to rename") << false << "nome del suo backup";
}

void PasswordChangeTest::failedMoveLeavesTheSessionConnected() {
    QFETCH(bool, backupThere);
    QFETCH(QString, reason);
    Harness h;
    Form1& f = StartConnected(h, Store());
    const std::string oldBackup = "un backup di prima\r\n";
    if (backupThere) WriteBytes(BackupOf(h.dataPath()), oldBackup);
    RefusedRenames refused;
    std::optional<arcavo::ScopedFileSystem> scope;
    if (!backupThere) scope.emplace(refused);

    StartChange(h, Answer::Ok);
    QCOMPARE(h.dialogs.last().title, QString("Errore !"));
    QCOMPARE(h.dialogs.last().icon, Icon::Error);
    QVERIFY2(h.dialogs.last().text.contains(reason), qPrintable(h.dialogs.last().text));
    QCOMPARE(FileBytes(h.dataPath()), StoreBytes());
    QCOMPARE(fs::exists(BackupOf(h.dataPath())), backupThere);
    if (backupThere) QCOMPARE(FileBytes(BackupOf(h.dataPath())), oldBackup);
    QVERIFY(f.session.Connected());
    QVERIFY(!f.st.KeyChange);
    QVERIFY(f.st.PassMode);
}

void PasswordChangeTest::unreadableBackupAtConfirmationWritesNothingAndKeepsWaiting() {
    Harness h;
    Form1& f = StartConnected(h, Store());
    StartChange(h, Answer::Ok);
    h.login("nuova");
    const std::string backup = BackupOf(h.dataPath());
    const std::string aside = h.current() + "/altrove";
    fs::rename(backup, aside);

    h.login("nuova");
    QCOMPARE(h.dialogs.last().title, QString("Errore !"));
    QVERIFY2(h.dialogs.last().text.contains("non si trova"), qPrintable(h.dialogs.last().text));
    QVERIFY(!fs::exists(h.dataPath()));
    QVERIFY(!f.session.Connected());
    QVERIFY(f.st.KeyChange);
    QVERIFY(f.st.PassMode);
    QCOMPARE(f.st.FirstPass, QString("nuova"));

    // With the backup back in its place the same confirmation completes.
    fs::rename(aside, backup);
    h.login("nuova");
    QVERIFY(f.session.Connected());
    QCOMPARE(FileBytes(h.dataPath()), Reheaded(Store(), "nuova", arcavo::kChangeTag));
    QVERIFY(!fs::exists(backup));
}

// The end of the change would have to give the rewritten file an attribute
// it is refused: the change does not begin, and the data file stays in place.
void PasswordChangeTest::attributeTheNewFileCannotTakeStopsTheChangeBeforeTheMove() {
    Harness h;
    Form1& f = StartConnected(h, Store());
    if (const std::string problem = arcavo::testing::GiveAttribute(h.dataPath(), "user.arcavo", "nota");
        !problem.empty())
        QSKIP(problem.c_str());
    QVERIFY(arcavo::testing::WithAttributeRefused([&] { StartChange(h, Answer::Ok); }));
    QCOMPARE(h.dialogs.last(),
             (Message{QString("La password non \u00e8 stata cambiata: il file dati ha un elenco di accesso (ACL) o "
                              "altri attributi estesi che il programma non pu\u00f2 ridare al file riscritto (manca "
                              "il permesso). Riprova come un utente che pu\u00f2 impostarli, oppure toglili dal "
                              "file.\r\nIl file dati \u00e8 rimasto com'era."),
                      QString("Errore !"), Icon::Error}));
    QCOMPARE(FileBytes(h.dataPath()), StoreBytes());
    QVERIFY(!fs::exists(BackupOf(h.dataPath())));
    for (const auto& entry : fs::directory_iterator(h.current()))
        QVERIFY2(entry.path().filename().string().find(".tmp-") == std::string::npos, entry.path().c_str());
    QVERIFY(f.session.Connected());
    QVERIFY(!f.st.KeyChange);
}

void PasswordChangeTest::startUpGivesBackALoneBackup() {
    Harness h;
    const std::string content = StoreBytes();
    WriteBytes(BackupOf(h.dataPath()), content);
    Form1& f = h.start();
    QCOMPARE(FileBytes(h.dataPath()), content);
    QVERIFY(!fs::exists(BackupOf(h.dataPath())));
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    QCOMPARE(h.dialogs.last().title, QString("Ripristino"));
    QVERIFY(f.st.PassMode);
    QVERIFY(!f.Combo1->isVisible());
    QCOMPARE(f.st.DataPath, h.dataPath());
    h.login("segreto");
    QVERIFY(f.session.Connected());
}

void PasswordChangeTest::startUpWithDataFileAndBackupKeepsBoth() {
    Harness h;
    h.writeStore(Store());
    StoreContent older;
    older.password = "vecchia";
    const std::string oldBackup = JoinLines(StoreLines(older));
    WriteBytes(BackupOf(h.dataPath()), oldBackup);
    Form1& f = h.start();
    QCOMPARE(f.st.DataPath, h.dataPath());
    QVERIFY(h.dialogs.shown.empty());
    QCOMPARE(FileBytes(BackupOf(h.dataPath())), oldBackup);
    h.login("segreto");
    QVERIFY(f.session.Connected());

    StartChange(h, Answer::Ok);
    QVERIFY2(h.dialogs.last().text.contains("gi\u00e0 un backup"), qPrintable(h.dialogs.last().text));
    QVERIFY(f.session.Connected());
    QCOMPARE(FileBytes(h.dataPath()), StoreBytes());
    QCOMPARE(FileBytes(BackupOf(h.dataPath())), oldBackup);
}

QTEST_MAIN(PasswordChangeTest)
#include "test_password_change.moc"
