// The window on a data file that other programs and users share: a change
// while another program holds the writers' lock is refused with a message
// and writes nothing; a start-up while another program is half-way through
// a password change leaves its backup alone; a file or folder that others
// may write is pointed out once per run, and the program goes on. A file
// that a sync client replaced under the window keeps its records: a change
// to one that is still there goes through wherever its line has moved, and
// the record list shows what arrived when it drops down again.
#include <signal.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "shell/session.h"
#include "shell/titles.h"
#include "storage/datafile.h"
#include "storage/filesystem.h"
#include "tests/support/class_steps.h"
#include "tests/support/entry_steps.h"
#include "tests/support/harness.h"
#include "tests/support/link_swap.h"
#include "tests/support/named_stores.h"
#include "tests/support/user_actions.h"

namespace fs = std::filesystem;
using namespace user_actions;

namespace {

StoreContent Sample() { return named_stores::WithBanca({named_stores::kPatente, named_stores::kConto}); }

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

// Runs `work` in a process of its own, as another program would, and waits
// for it; true when it succeeded.
bool InAnotherProcess(const std::function<bool()>& work) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) ::_exit(work() ? 0 : 1);
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What a sync client does with another machine's file: it writes the new
// content beside the data file under a name of its own, then renames it
// over the data file.
bool ReplacedBySync(const std::string& path, const std::string& bytes) {
    return InAnotherProcess([&] {
        const std::string incoming = fs::path(path).replace_filename(".syncthing.Custa.dla.tmp").string();
        std::FILE* file = std::fopen(incoming.c_str(), "wb");
        const bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        return file && std::fclose(file) == 0 && written && std::rename(incoming.c_str(), path.c_str()) == 0;
    });
}

// The records of two classes as both machines had them, each a record above
// "Patente" in the file.
StoreContent Synced() {
    using namespace named_stores;
    return WithBanca({WithFreeText(kVisa, ""), kPassaporto, kPatente, kConto});
}

std::size_t IndexOf(const StoreContent& content, const QString& name) {
    const auto found = std::find_if(content.records.begin(), content.records.end(),
                                    [&](const StoreContent::Record& record) { return record.values[0] == name; });
    return static_cast<std::size_t>(found - content.records.begin());
}

// What the other machine did to the file before it reached this one.
using TheirChange = std::function<StoreContent(StoreContent)>;

StoreContent LineDeletedAbove(StoreContent content) {
    content.records.erase(content.records.begin() + static_cast<std::ptrdiff_t>(IndexOf(content, "Passaporto")));
    return content;
}

StoreContent LinesAddedAbove(StoreContent content) {
    content.records.insert(content.records.begin(),
                           {{1, {"Bollo", "B1", "Regione"}}, {3, {"Deposito", "IT99Y", "Nord"}}});
    return content;
}

// Counts the openings of one file, to tell whether the window read it.
class CountingOpens final : public arcavo::FileSystem {
public:
    explicit CountingOpens(std::string path) : path_(std::move(path)) {}
    int open(const std::string& path, int flags, mode_t mode) override {
        if (path == path_) ++opened;
        return FileSystem::open(path, flags, mode);
    }
    int opened = 0;

private:
    std::string path_;
};

// The record list dropped down, as a click on its arrow does, and closed.
void OpenRecordList(Form1& f) {
    f.Cbox2->showPopup();
    QVERIFY(f.Cbox2->view()->isVisible());
    f.Cbox2->hidePopup();
}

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
    void recordMovedBySyncIsStillChanged_data();
    void recordMovedBySyncIsStillChanged();
    void recordListShowsWhatArrivedWhenOpened_data();
    void recordListShowsWhatArrivedWhenOpened();
    void recordListOfAnUnchangedFileIsNotReadAgain();
    void storeSwappedAfterLoginIsNotWrittenTo_data();
    void storeSwappedAfterLoginIsNotWrittenTo();
    void storeSwappedDuringARewriteGivesItNoLine_data();
    void storeSwappedDuringARewriteGivesItNoLine();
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

// The other program, of an earlier version, moved the file to the backup's
// name under the lock and waits for the new password's confirmation: the
// backup is its, not a change left over.
void SharedFilesTest::startDuringAnotherProgramsPasswordChangeLeavesTheBackup() {
    Harness h;
    h.writeStore(Sample());
    const std::string before = FileBytes(h.dataPath());
    const std::string path = h.dataPath();
    OtherProgram other([path] {
        static arcavo::WriteLock lock;
        return arcavo::TakeWriteLock(path, lock).ok() && ::rename(path.c_str(), arcavo::BackupPath(path).c_str()) == 0;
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

void SharedFilesTest::recordMovedBySyncIsStillChanged_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<TheirChange>("theirs");
    for (const QString change : {"modification begun after", "modification saved after", "deletion"}) {
        QTest::addRow("%s, a line deleted above", qPrintable(change)) << change << TheirChange(LineDeletedAbove);
        QTest::addRow("%s, lines added above", qPrintable(change)) << change << TheirChange(LinesAddedAbove);
    }
}

void SharedFilesTest::recordMovedBySyncIsStillChanged() {
    QFETCH(QString, change);
    QFETCH(TheirChange, theirs);
    Harness h;
    Form1& f = entry_steps::ShowRecord(h, Synced(), "Doc.Personali", "Patente");
    const StoreContent arrived = theirs(Synced());
    const std::size_t patente = IndexOf(arrived, "Patente");
    const std::size_t boxes = h.dialogs.shown.size();
    if (change == "deletion") {
        QVERIFY(ReplacedBySync(h.dataPath(), entry_steps::FileOf(arrived)));
        h.dialogs.answer(Answer::Yes);
        f.DRec->trigger();
        QCOMPARE(FileBytes(h.dataPath()), entry_steps::FileOf(entry_steps::WithoutRecord(arrived, patente)));
        QVERIFY(!class_steps::Entries(f.Cbox2).contains("Patente"));
    } else {
        const bool duringTheEdit = change == "modification saved after";
        if (!duringTheEdit) QVERIFY(ReplacedBySync(h.dataPath(), entry_steps::FileOf(arrived)));
        user_actions::BeginModification(h, 3);
        QCOMPARE(f.Abut->text(), QString("Modifica"));
        if (duringTheEdit) QVERIFY(ReplacedBySync(h.dataPath(), entry_steps::FileOf(arrived)));
        user_actions::SaveModification(h, QString("15/03/2001"));
        QCOMPARE(FileBytes(h.dataPath()),
                 entry_steps::FileOf(entry_steps::WithValue(arrived, patente, 3, "15/03/2001")));
        QCOMPARE(f.ALabel[3]->text(), QString("15/03/2001"));
    }
    // Only the confirmation was asked: nothing was refused.
    QCOMPARE(h.dialogs.shown.size(), boxes + 1);
    QVERIFY(!fs::exists(h.current() + "/Custa.Bak"));
}

void SharedFilesTest::recordListShowsWhatArrivedWhenOpened_data() {
    QTest::addColumn<bool>("bySync");
    QTest::addColumn<QStringList>("listed");
    // "Bollo" sorts before the record in view, whose place in the list moves.
    QTest::newRow("a record appended by another program") << false << QStringList{"Bollo", "Passaporto", "Patente"};
    QTest::newRow("a file replaced by a sync client") << true << QStringList{"Bollo", "Patente"};
}

void SharedFilesTest::recordListShowsWhatArrivedWhenOpened() {
    QFETCH(bool, bySync);
    QFETCH(QStringList, listed);
    Harness h;
    Form1& f = entry_steps::ShowRecord(h, Synced(), "Doc.Personali", "Patente");
    const StoreContent::Record bollo{1, {"Bollo", "B1", "Regione", "", "", "", "", "", "", "pagato"}};
    StoreContent arrived = Synced();
    if (bySync) {
        arrived = LineDeletedAbove(arrived);
        arrived.records.push_back(bollo);
        QVERIFY(ReplacedBySync(h.dataPath(), entry_steps::FileOf(arrived)));
    } else {
        arrived.records.push_back(bollo);
        const std::string line = StoreLines(arrived).back();
        const std::string path = h.dataPath();
        QVERIFY(InAnotherProcess([&] { return arcavo::AppendLine(path, line).ok(); }));
    }
    QCOMPARE(FileBytes(h.dataPath()), entry_steps::FileOf(arrived));
    QCOMPARE(class_steps::Entries(f.Cbox2), QStringList({"Passaporto", "Patente"}));

    OpenRecordList(f);
    QCOMPARE(class_steps::Entries(f.Cbox2), listed);
    // The record in view stays chosen, under its new place in the list.
    QCOMPARE(f.Cbox2->currentText(), QString("Patente"));
    QCOMPARE(f.ALabel[0]->text(), QString("Patente"));
    h.dialogs.answer(Answer::Yes);
    f.DRec->trigger();
    listed.removeAll("Patente");
    QCOMPARE(class_steps::Entries(f.Cbox2), listed);
    QCOMPARE(FileBytes(h.dataPath()),
             entry_steps::FileOf(entry_steps::WithoutRecord(arrived, IndexOf(arrived, "Patente"))));
    // What arrived is there to be looked up.
    h.chooseRecord("Bollo");
    QCOMPARE(f.ALabel[9]->text(), QString("pagato"));
}

void SharedFilesTest::recordListOfAnUnchangedFileIsNotReadAgain() {
    Harness h;
    Form1& f = entry_steps::StartInClass(h, Synced(), "Doc.Personali");
    const QStringList listed = class_steps::Entries(f.Cbox2);
    CountingOpens counting(h.dataPath());
    {
        arcavo::ScopedFileSystem scoped(counting);
        OpenRecordList(f);
        OpenRecordList(f);
    }
    QCOMPARE(counting.opened, 0);
    QCOMPARE(class_steps::Entries(f.Cbox2), listed);
    QCOMPARE(f.Cbox2->currentText(), QString());
}

namespace {
struct TwoStores {
    std::string mine;
    std::string theirs;
    StoreContent other;
};

// The sample store as "mio.dla"; as "altrui.dla" another user's, alike but
// for its password and the `extra` records; the data file a link to the first.
TwoStores LinkToMineBesideTheirs(Harness& h, const std::vector<StoreContent::Record>& extra = {}) {
    TwoStores stores{h.current() + "/mio.dla", h.current() + "/altrui.dla", Sample()};
    stores.other.password = "altrui";
    stores.other.records.insert(stores.other.records.end(), extra.begin(), extra.end());
    h.writeStore(stores.other);
    fs::rename(h.dataPath(), stores.theirs);
    h.writeStore(Sample());
    fs::rename(h.dataPath(), stores.mine);
    fs::create_symlink("mio.dla", h.dataPath());
    return stores;
}
}  // namespace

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
    const auto [mine, theirs, other] = LinkToMineBesideTheirs(h);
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
    QCOMPARE(h.dialogs.last().title, QString(title::kError));
    QVERIFY(h.form().session.Connected());
}

void SharedFilesTest::storeSwappedDuringARewriteGivesItNoLine_data() {
    QTest::addColumn<Action>("change");
    QTest::newRow("field modification") << Modify("Doc.Personali", "Patente", 2, QString("Prefettura"));
    QTest::newRow("record deletion") << Delete("Doc.Personali", "Patente");
    QTest::newRow("class creation") << CreateClass("Nuova");
    QTest::newRow("class deletion") << DeleteClass("Banca");
    QTest::newRow("password change") << ChangePassword("altra");
}

// The link is pointed at another store while a change rewrites the store
// logged into, once its lock is held and it was found to be the store: no
// line of the other store gets into it, and the other store stays as it was.
void SharedFilesTest::storeSwappedDuringARewriteGivesItNoLine() {
    QFETCH(Action, change);
    Harness h;
    const auto [mine, theirs, other] = LinkToMineBesideTheirs(h, {{1, {"Altrui", "X999", "Altrove"}}});
    const std::string theirsBefore = FileBytes(theirs);
    std::vector<std::string> theirOwn;
    for (const std::string& line : StoreLines(other))
        if (const auto mineLines = StoreLines(Sample());
            std::find(mineLines.begin(), mineLines.end(), line) == mineLines.end())
            theirOwn.push_back(line);
    QCOMPARE(theirOwn.size(), std::size_t(2));  // their header and their record
    h.start();
    h.login("segreto");
    QVERIFY(h.form().session.Connected());

    arcavo::testing::SwapOnFreshFile swapping(h.dataPath(), "altrui.dla");
    {
        arcavo::ScopedFileSystem scoped(swapping);
        change(h);
    }
    QVERIFY(swapping.swapped());
    const std::string mineAfter = FileBytes(mine);
    for (const std::string& line : theirOwn)
        QVERIFY2(mineAfter.find(line) == std::string::npos, "a line of the other store got into the store");
    QVERIFY2(FileBytes(theirs) == theirsBefore, "the other store was written to");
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
