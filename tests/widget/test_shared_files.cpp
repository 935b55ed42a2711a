// The window on a data file that other programs and users share: a change
// while another program holds the writers' lock is refused with a message
// and writes nothing; a start-up while another program is half-way through
// a password change leaves its backup alone; a file or folder that others
// may write is pointed out once per run, and the program goes on.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QTest>
#include <filesystem>
#include <functional>

#include "storage/datafile.h"
#include "tests/support/class_steps.h"
#include "tests/support/harness.h"
#include "tests/support/user_actions.h"

namespace fs = std::filesystem;
using namespace user_actions;

namespace {

StoreContent Sample() {
    StoreContent content;
    content.classes = {class_steps::UserClass("Banca")};
    content.records = {
        {1, {"Patente", "U1234", "Motorizzazione", "01/02/2000", "2030", "a", "b", "c", "d", "libera"}},
        {3, {"Conto", "IT60X", "Centro"}},
    };
    return content;
}

// Another program, in a process of its own, that runs `hold` (taking the
// lock, or more) and keeps what it took until it is killed.
class OtherProgram {
public:
    explicit OtherProgram(const std::function<bool()>& hold) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            const char answer = hold() ? 'y' : 'n';
            if (::write(ready[1], &answer, 1) != 1) ::_exit(3);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char answer = 0;
        ready_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    ~OtherProgram() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    bool ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

int Warnings(const Harness& h) {
    int count = 0;
    for (const Message& box : h.dialogs.shown) count += box.text.startsWith("Altri utenti di questo computer") ? 1 : 0;
    return count;
}

}  // namespace

class SharedFilesTest : public QObject {
    Q_OBJECT
private slots:
    void changeWhileAnotherProgramWritesIsRefused_data();
    void changeWhileAnotherProgramWritesIsRefused();
    void startDuringAnotherProgramsPasswordChangeLeavesTheBackup();
    void othersWritePermissionIsPointedOutOnce_data();
    void othersWritePermissionIsPointedOutOnce();
    void firstRunInAFolderOthersMayWriteIsPointedOut();
    void storeSwappedAfterLoginIsNotWrittenTo_data();
    void storeSwappedAfterLoginIsNotWrittenTo();
    void specialLockFileIsNamed_data();
    void specialLockFileIsNamed();
    void firstRunBesideAFifoLockFileSaysSo();
};

namespace {
// Every change of the records and classes, on the sample store.
void AddChangeRows() {
    QTest::addColumn<Action>("change");
    QTest::newRow("record save") << Add("Doc.Personali", "Nuovo");
    QTest::newRow("field modification") << Modify("Doc.Personali", "Patente", 2, QString("Prefettura"));
    QTest::newRow("record deletion") << Delete("Doc.Personali", "Patente");
    QTest::newRow("class creation") << CreateClass("Nuova");
    QTest::newRow("class deletion") << DeleteClass("Banca");
}
}  // namespace

void SharedFilesTest::changeWhileAnotherProgramWritesIsRefused_data() {
    AddChangeRows();
    QTest::newRow("password change") << ChangePassword("altra");
}

void SharedFilesTest::changeWhileAnotherProgramWritesIsRefused() {
    QFETCH(Action, change);
    Harness h;
    h.writeStore(Sample());
    h.start();
    h.login("segreto");
    const std::string before = FileBytes(h.dataPath());
    const std::string path = h.dataPath();
    OtherProgram other([path] {
        static arcavo::WriteLock lock;
        return arcavo::TakeWriteLock(path, lock).ok();
    });
    QVERIFY(other.ready());
    const std::size_t shown = h.dialogs.shown.size();
    change(h);
    QVERIFY(ErrorShown(h, shown));
    QVERIFY2(h.dialogs.last().text.contains("Un altro programma sta scrivendo il file dati") ||
                 h.dialogs.last().text.contains("un altro programma sta scrivendo il file dati"),
             qPrintable(h.dialogs.last().text));
    QVERIFY(h.dialogs.last().text.contains("com'era"));
    if (!h.dialogs.last().text.startsWith("La password")) {
        QVERIFY(h.dialogs.last().text.contains(QString::fromStdString(arcavo::LockPath(h.dataPath()))));
        QVERIFY(h.dialogs.last().text.contains("Se succede ogni volta"));
    }
    QVERIFY(h.form().session.Connected());
    QCOMPARE(FileBytes(h.dataPath()), before);
    QVERIFY(!fs::exists(h.current() + "/Custa.Bak"));
}

// The other program moved the file to the backup's name and waits for the
// new password's confirmation: the backup is its, not a change left over.
void SharedFilesTest::startDuringAnotherProgramsPasswordChangeLeavesTheBackup() {
    Harness h;
    h.writeStore(Sample());
    const std::string before = FileBytes(h.dataPath());
    const std::string path = h.dataPath();
    OtherProgram other([path] {
        static arcavo::WriteLock lock;
        return arcavo::MoveToBackup(path, &lock).ok();
    });
    QVERIFY(other.ready());
    const std::string backup = h.current() + "/Custa.Bak";
    QVERIFY(fs::exists(backup));
    h.start();
    QVERIFY(h.dialogs.shown.size() >= 1);
    QVERIFY2(h.dialogs.shown[0].text.contains("Un altro programma sta cambiando la password"),
             qPrintable(h.dialogs.shown[0].text));
    QVERIFY(h.dialogs.shown[0].text.contains("Custa.Bak"));
    QCOMPARE(FileBytes(backup), before);
    QVERIFY(!fs::exists(h.dataPath()));
}

void SharedFilesTest::othersWritePermissionIsPointedOutOnce_data() {
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<QStringList>("named");  // what the warning names; empty: no warning
    QTest::newRow("owner only") << 0600 << 0700 << QStringList{};
    QTest::newRow("readable by all") << 0644 << 0755 << QStringList{};
    QTest::newRow("group may write the file") << 0660 << 0700 << QStringList{"chmod 600"};
    QTest::newRow("others may write the file") << 0606 << 0700 << QStringList{"chmod 600"};
    QTest::newRow("group may write the folder") << 0600 << 0770 << QStringList{"chmod go-w"};
    QTest::newRow("sticky folder all may write") << 0600 << 01777 << QStringList{"sposta il file dati"};
    QTest::newRow("both") << 0666 << 0777 << QStringList{"chmod 600", "chmod go-w"};
}

void SharedFilesTest::othersWritePermissionIsPointedOutOnce() {
    QFETCH(int, fileMode);
    QFETCH(int, folderMode);
    QFETCH(QStringList, named);
    Harness h;
    h.writeStore(Sample());
    QCOMPARE(::chmod(h.dataPath().c_str(), static_cast<mode_t>(fileMode)), 0);
    QCOMPARE(::chmod(h.current().c_str(), static_cast<mode_t>(folderMode)), 0);
    h.start();
    QCOMPARE(Warnings(h), named.isEmpty() ? 0 : 1);
    for (const QString& fix : named) QVERIFY2(h.dialogs.last().text.contains(fix), qPrintable(h.dialogs.last().text));
    if (!named.isEmpty()) {
        QCOMPARE(h.dialogs.last().icon, Icon::Warning);
        QVERIFY(h.dialogs.last().text.contains(QString::fromStdString(h.current())));
    }
    // The program goes on working, and says it no more in this run.
    h.login("segreto");
    QVERIFY(h.form().session.Connected());
    const std::string before = FileBytes(h.dataPath());
    Modify("Doc.Personali", "Patente", 2, QString("Prefettura"))(h);
    QVERIFY(FileBytes(h.dataPath()) != before);
    QCOMPARE(Warnings(h), named.isEmpty() ? 0 : 1);
    QCOMPARE(static_cast<int>(fs::status(h.dataPath()).permissions() & fs::perms::all), fileMode);
}

void SharedFilesTest::firstRunInAFolderOthersMayWriteIsPointedOut() {
    Harness h;
    QCOMPARE(::chmod(h.current().c_str(), 0777), 0);
    h.start();
    QCOMPARE(Warnings(h), 0);
    h.login("nuova");
    h.login("nuova");
    QVERIFY(h.form().session.Connected());
    QCOMPARE(Warnings(h), 1);
    QVERIFY(h.dialogs.last().text.contains("chmod go-w"));
    QCOMPARE(fs::status(h.dataPath()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

void SharedFilesTest::storeSwappedAfterLoginIsNotWrittenTo_data() {
    AddChangeRows();
    QTest::newRow("password change") << ChangePassword("altra");
}

// The data file is a link to the store logged into; after login, someone
// who may write the folder points it at a store of their own, alike but for
// its password. No change goes there, nor to the store logged into.
void SharedFilesTest::storeSwappedAfterLoginIsNotWrittenTo() {
    QFETCH(Action, change);
    Harness h;
    const std::string mine = h.current() + "/mio.dla";
    const std::string theirs = h.current() + "/altrui.dla";
    StoreContent other = Sample();
    other.password = "altrui";
    h.writeStore(other);
    fs::rename(h.dataPath(), theirs);
    h.writeStore(Sample());
    fs::rename(h.dataPath(), mine);
    fs::create_symlink("mio.dla", h.dataPath());
    const std::string mineBefore = FileBytes(mine);
    const std::string theirsBefore = FileBytes(theirs);
    QVERIFY(mineBefore != theirsBefore);
    h.start();
    h.login("segreto");
    QVERIFY(h.form().session.Connected());

    fs::create_symlink("altrui.dla", h.current() + "/swap");
    fs::rename(h.current() + "/swap", h.dataPath());
    const std::size_t shown = h.dialogs.shown.size();
    change(h);
    VERIFY_REFUSED_UNCHANGED(h, shown, mine, mineBefore);
    QVERIFY2(FileBytes(theirs) == theirsBefore, "the other store was written to");
    for (const char* backup : {"/Custa.Bak", "/altrui.Bak", "/mio.Bak"}) QVERIFY(!fs::exists(h.current() + backup));
    QVERIFY2(h.dialogs.last().text.contains("non \u00e8 pi\u00f9 l'archivio a cui hai avuto accesso"),
             qPrintable(h.dialogs.last().text));
    QCOMPARE(h.dialogs.last().title, QString("Errore !"));
    QVERIFY(h.form().session.Connected());
}

namespace {
void MakeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) qFatal("no socket");
    ::close(fd);
}
}  // namespace

void SharedFilesTest::specialLockFileIsNamed_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Action>("change");
    for (const QString kind : {"fifo", "link", "folder", "socket"}) {
        QTest::newRow(qPrintable(kind + ", record save")) << kind << Add("Doc.Personali", "Nuovo");
        QTest::newRow(qPrintable(kind + ", class creation")) << kind << CreateClass("Nuova");
    }
}

// Something else in the lock file's place: the message names the lock file
// and says what to do; neither it nor the data file is touched.
void SharedFilesTest::specialLockFileIsNamed() {
    QFETCH(QString, kind);
    QFETCH(Action, change);
    Harness h;
    h.writeStore(Sample());
    const std::string lock = arcavo::LockPath(h.dataPath());
    if (kind == "fifo") QCOMPARE(::mkfifo(lock.c_str(), 0600), 0);
    if (kind == "link") fs::create_symlink("Custa.dla", lock);
    if (kind == "folder") fs::create_directory(lock);
    if (kind == "socket") MakeSocket(lock);
    const auto type = fs::symlink_status(lock).type();
    h.start();
    h.login("segreto");
    const std::string before = FileBytes(h.dataPath());
    const std::size_t shown = h.dialogs.shown.size();
    change(h);
    VERIFY_REFUSED_UNCHANGED(h, shown, h.dataPath(), before);
    const QString text = h.dialogs.last().text;
    QVERIFY2(text.startsWith("Al posto del file di blocco"), qPrintable(text));
    QVERIFY2(text.contains(QString::fromStdString(lock)), qPrintable(text));
    QVERIFY2(text.contains("Togli quel nome"), qPrintable(text));
    QCOMPARE(fs::symlink_status(lock).type(), type);
}

void SharedFilesTest::firstRunBesideAFifoLockFileSaysSo() {
    Harness h;
    const std::string lock = arcavo::LockPath(h.dataPath());
    QCOMPARE(::mkfifo(lock.c_str(), 0600), 0);
    h.start();
    h.login("nuova");
    h.login("nuova");
    QVERIFY(!h.form().session.Connected());
    QVERIFY(!fs::exists(h.dataPath()));
    const QString text = h.dialogs.last().text;
    QVERIFY2(text.startsWith("Impossibile creare il file dati"), qPrintable(text));
    QVERIFY2(text.contains("al posto del file di blocco " + QString::fromStdString(lock)), qPrintable(text));
    QVERIFY(fs::is_fifo(lock));
}

QTEST_MAIN(SharedFilesTest)
#include "test_shared_files.moc"
