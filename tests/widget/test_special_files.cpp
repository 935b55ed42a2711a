// A FIFO or a link to a device in the data file's place, or under the name
// of a lone backup, anywhere the start-up looks: the start-up returns, the
// program says what stands there, and nothing is renamed or written. A plain
// open of a FIFO waits for a writer forever and /dev/zero never ends, so a
// regression hangs or eats memory: the alarm ends the test instead.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QTest>

#include <filesystem>

#include "tests/support/harness.h"

namespace fs = std::filesystem;

namespace {

enum class Special { Fifo, LinkToDevZero, Socket };

void MakeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    QVERIFY(fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0);
    ::close(fd);
}

void MakeSpecial(Special kind, const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    if (kind == Special::Fifo)
        QVERIFY(::mkfifo(path.c_str(), 0600) == 0);
    else if (kind == Special::Socket)
        MakeSocket(path);
    else
        fs::create_symlink("/dev/zero", path);
}

// True when `path` is still the special file that was put there.
bool StillSpecial(Special kind, const std::string& path) {
    const fs::file_type type = fs::symlink_status(path).type();
    switch (kind) {
    case Special::Fifo: return type == fs::file_type::fifo;
    case Special::Socket: return type == fs::file_type::socket;
    default: return type == fs::file_type::symlink;
    }
}

bool AnyBoxSays(const ScriptedDialogs& dialogs, const QString& words) {
    for (const auto& message : dialogs.shown)
        if (message.text.contains(words)) return true;
    return false;
}

const QString kNotADataFile = "una FIFO, un dispositivo o un altro file speciale";

}  // namespace

class SpecialFilesTest : public QObject {
    Q_OBJECT
private slots:
    void init() { ::alarm(30); }
    void cleanup() { ::alarm(0); }
    void dataFileIsRefusedAtLogin_data();
    void dataFileIsRefusedAtLogin();
    void loneBackupIsLeftAlone_data();
    void loneBackupIsLeftAlone();
    void fifoPutInPlaceDuringASession();
};

void SpecialFilesTest::dataFileIsRefusedAtLogin_data() {
    QTest::addColumn<Special>("kind");
    QTest::addColumn<QString>("where");  // "" for the current folder, else a folder under the base folder
    for (const auto& [name, kind] : {std::pair{"FIFO", Special::Fifo}, {"link to /dev/zero", Special::LinkToDevZero}}) {
        QTest::addRow("%s in the current folder", name) << kind << QString();
        QTest::addRow("%s in the base folder", name) << kind << QString(".");
        QTest::addRow("%s two levels down", name) << kind << QString("A/B");
    }
    QTest::addRow("socket in the current folder") << Special::Socket << QString();
}

// The file is found as a data file would be, start-up goes on as for a file
// it cannot read (the built-in classes only), and the login says why.
void SpecialFilesTest::dataFileIsRefusedAtLogin() {
    QFETCH(Special, kind);
    QFETCH(QString, where);
    Harness h;
    const std::string path = where.isEmpty() ? h.dataPath() : h.base() + where.toStdString() + "/Custa.dla";
    MakeSpecial(kind, path);
    Form1& f = h.start();
    QCOMPARE(fs::weakly_canonical(f.shared.DataPath), fs::weakly_canonical(path));
    QCOMPARE(f.Cbox1->count(), 3);
    h.login("segreto");
    QVERIFY2(AnyBoxSays(h.dialogs, kNotADataFile), qPrintable(h.dialogs.last().text));
    QVERIFY(f.LogLabel->text() != "Connesso");
    QVERIFY(StillSpecial(kind, path));
}

void SpecialFilesTest::loneBackupIsLeftAlone_data() {
    QTest::addColumn<Special>("kind");
    QTest::addColumn<QString>("where");
    for (const auto& [name, kind] : {std::pair{"FIFO", Special::Fifo}, {"link to /dev/zero", Special::LinkToDevZero}}) {
        QTest::addRow("%s in the current folder", name) << kind << QString();
        QTest::addRow("%s in a sub-folder", name) << kind << QString("A");
    }
}

// The recovery of an unfinished password change would give it the data
// file's name; it stays a backup, and the user hears of it.
void SpecialFilesTest::loneBackupIsLeftAlone() {
    QFETCH(Special, kind);
    QFETCH(QString, where);
    Harness h;
    const std::string folder = where.isEmpty() ? h.current() : h.base() + where.toStdString();
    MakeSpecial(kind, folder + "/Custa.Bak");
    Form1& f = h.start();
    QVERIFY(f.shared.DataPath.empty());
    QVERIFY(StillSpecial(kind, folder + "/Custa.Bak"));
    QVERIFY(!fs::exists(fs::symlink_status(folder + "/Custa.dla")));
    QVERIFY(AnyBoxSays(h.dialogs, "Custa.Bak"));
    QCOMPARE(h.dialogs.last().title, QString("Scelta Sincro"));
}

// Another program swaps the data file for a FIFO, whose other end it holds
// open, while the user is connected: listing a class and deleting the record
// on view say what stands there, and nothing is written.
void SpecialFilesTest::fifoPutInPlaceDuringASession() {
    Harness h;
    StoreContent content;
    content.records = {{0, {"Visa", "Banca X", "4000 1234"}}, {0, {"Amex", "Banca Y", "3400 99"}}};
    h.writeStore(content);
    Form1& f = h.start();
    h.login("segreto");
    QCOMPARE(f.LogLabel->text(), QString("Connesso"));
    h.chooseClass("Carte Credito");
    h.chooseRecord("Visa");
    fs::rename(h.dataPath(), h.current() + "/moved-away");
    MakeSpecial(Special::Fifo, h.dataPath());
    const int holder = ::open(h.dataPath().c_str(), O_RDWR | O_NONBLOCK);
    QVERIFY(holder >= 0);

    h.dialogs.shown.clear();
    h.dialogs.answer(Answer::Yes);
    f.DRec->trigger();
    QVERIFY2(AnyBoxSays(h.dialogs, kNotADataFile), qPrintable(h.dialogs.last().text));

    h.dialogs.shown.clear();
    h.chooseClass("Carte Credito");
    QVERIFY2(AnyBoxSays(h.dialogs, kNotADataFile), qPrintable(h.dialogs.last().text));
    QCOMPARE(f.Cbox2->count(), 0);

    ::close(holder);
    QVERIFY(StillSpecial(Special::Fifo, h.dataPath()));
    QCOMPARE(QDir(QString::fromStdString(h.current())).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot),
             QStringList({"Custa.dla", "moved-away"}));
}

QTEST_MAIN(SpecialFilesTest)
#include "test_special_files.moc"
