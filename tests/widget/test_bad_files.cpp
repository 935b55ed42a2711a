// Data files the program did not write as it writes them, files that vanish
// or change between two events, and what the program keeps to itself. In
// every case the window stays up, shows what it can read, refuses with a
// message what it cannot do, and never leaves a damaged file behind; a
// change it allows does exactly its part and keeps every other byte.
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <filesystem>

#include "shell/session.h"
#include "storage/cipher.h"
#include "storage/dataformat.h"
#include "tests/support/bad_files.h"
#include "tests/support/class_steps.h"
#include "tests/support/entry_steps.h"
#include "tests/support/harness.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/pictures_and_captions.h"
#include "tests/support/user_actions.h"

namespace fs = std::filesystem;
using namespace user_actions;
using namespace bad_files;

namespace {

// These two kinds consist of mode bits, not of bytes. Mode bits don't stop a process run as root,
// so for them the tests ask ordinary_user::RanAsOrdinaryUser() first and leave the body at once
// when it answers true.
bool NeedsPermissionsToCount(Kind kind) { return kind == Kind::NoReadPermission || kind == Kind::NoWritePermission; }

// Writes the file and takes away what its kind takes away.
void WriteFileOfKind(Harness& h, Kind kind) {
    // The bytes go in before the bits are taken away: once the owner may not write, an ordinary
    // user could no longer open the file to fill it.
    WriteBytes(h.dataPath(), BytesOf(kind));
    // fs::permissions replaces the whole mode unless told otherwise, so the file ends as 0200 here
    // and as 0400 below.
    if (kind == Kind::NoReadPermission) fs::permissions(h.dataPath(), fs::perms::owner_write);
    if (kind == Kind::NoWritePermission) fs::permissions(h.dataPath(), fs::perms::owner_read);
}

// Folders are listed too, so a folder standing in for the data file still counts under its name.
// Without QDir::Hidden, names that begin with a dot are left out.
QStringList FilesIn(const std::string& folder) {
    return QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}

// One change on one file: what it must leave, or nothing for a refusal.
struct Change {
    QString name;
    Kind kind;
    // Runs once the store is open, after a login with the sample's password.
    Action act;
    // The file's bytes afterwards, made only when the row runs: some hold a
    // line of megabytes. None: refused, the file as it was.
    std::optional<std::function<std::string()>> after;
};

// The _data function calls this for the row names, and the test calls it again for each row and
// picks by index. The order must therefore be the same on every call, and whatever is built here
// outside a lambda is built again for each row.
std::vector<Change> Changes() {
    // The expected lines are enciphered here and compared byte for byte with what the program
    // writes, which works only while the same text always enciphers to the same bytes.
    const arcavo::Fields patente = Enciphered(kPatente);
    const arcavo::Fields passaporto = Enciphered(kPassaporto);
    const arcavo::Fields conto = Enciphered(kConto);
    const std::string newDocument = arcavo::RecordLine(1, Enciphered(NewRecordValues("Nuovo")));
    const std::string newHeader = arcavo::HeaderLine("nuova", arcavo::kChangeTag);
    // Takes the kind and the edit by value, because the returned function outlives this one.
    // BytesOf runs only when that function is called.
    const auto bytes = [](Kind kind, Edit edit) {
        return std::function<std::string()>([=] { return Rewritten(BytesOf(kind), edit); });
    };
    // The number given to Modify and the one given to WithField name the same field, counted from
    // 0: 3 here and 3 in patente3. The two must change together.
    const auto modifyPatente = Modify("Doc.Personali", "Patente", 3, QString("15/03/2001"));
    const std::string patente3 = WithField(1, patente, 3, "15/03/2001");
    // Banca goes with its record; Mutuo, of the class above, moves down to 3.
    const Edit bancaDeleted = [](Lines lines) {
        // Lines are named by their text and not by their position, so this one edit serves both
        // kinds that use it.
        lines = EraseLines({LineOf(kBancaLine), LineOf(kContoLine)})(lines);
        return ReplaceLine(LineOf(kMutuoLine), MovedDown(LineOf(kMutuoLine)))(lines);
    };
    std::vector<Change> changes;

    changes.push_back({"LF only, record saved", Kind::LfOnly, Add("Doc.Personali", "Nuovo"),
                       [=] { return Appended(BytesOf(Kind::LfOnly), newDocument); }});
    // With no separator the program knows, the whole file is one line. That is why all its bytes
    // are passed as the line after which the class line goes.
    changes.push_back({"LF only, class created", Kind::LfOnly, CreateClass("Nuova"),
                       bytes(Kind::LfOnly, InsertAfter(BytesOf(Kind::LfOnly), ClassLineOf("Nuova")))});
    // The first line is the whole file here, so putting a new header in its place would take
    // everything else with it. The row expects a refusal.
    changes.push_back({"LF only, password change refused", Kind::LfOnly, ChangePassword("nuova"), std::nullopt});

    changes.push_back({kLongLineSize + " line, another field modified", Kind::LongLine,
                       Modify("Doc.Personali", kLongName, 3, QString("oggi")), bytes(Kind::LongLine, [](Lines lines) {
                           // Built inside the lambda and not passed as a finished edit:
                           // LongRecord() is huge, and Changes() runs again for each row, so the
                           // long line is made only by the row that needs it.
                           return ReplaceLine(LongRecord(), WithField(1, LongFields(), 3, "oggi"))(std::move(lines));
                       })});

    changes.push_back({"every byte in the header, record modified", Kind::EveryByteInHeader, modifyPatente,
                       bytes(Kind::EveryByteInHeader, ReplaceLine(LineOf(kPatenteLine), patente3))});
    // Casa is the last class line of the sample, so the new one lands between it and the first
    // record line.
    changes.push_back({"every byte in the header, class created", Kind::EveryByteInHeader, CreateClass("Nuova"),
                       bytes(Kind::EveryByteInHeader, InsertAfter(LineOf(kCasaLine), ClassLineOf("Nuova")))});
    changes.push_back({"every byte in the header, password change refused", Kind::EveryByteInHeader,
                       ChangePassword("nuova"), std::nullopt});

    // Casa is the last class, so no record has a higher class number to move down: its own line
    // and that of its one record go, and the rest stays.
    changes.push_back({"every byte in a class line, class deleted", Kind::EveryByteInClassLine, DeleteClass("Casa"),
                       bytes(Kind::EveryByteInClassLine, EraseLines({LineOf(kCasaLine), LineOf(kMutuoLine)}))});
    // A password change replaces the header alone. Class and record lines must come through byte
    // for byte, the odd class line included.
    changes.push_back({"every byte in a class line, password changed", Kind::EveryByteInClassLine,
                       ChangePassword("nuova"), bytes(Kind::EveryByteInClassLine, NewHeader(newHeader))});

    // Field 2 changes while the free text, field 9, holds bytes the window can't show in full. The
    // stored bytes of the free text must survive, not a copy taken back from the screen.
    changes.push_back({"every byte in a free text, another field modified", Kind::EveryByteButCrRsInRecord,
                       Modify("Doc.Personali", kOddName, 2, QString("Altrove")),
                       bytes(Kind::EveryByteButCrRsInRecord,
                             ReplaceLine(OddRecord(kOddFreeText),
                                         WithField(1, DocumentFields(kOddName, kOddFreeText), 2, "Altrove")))});
    // Only part of such a field can be shown, so a new text would lose the rest.
    changes.push_back({"every byte in a free text, its modification refused", Kind::EveryByteButCrRsInRecord,
                       Modify("Doc.Personali", kOddName, 9, std::nullopt), std::nullopt});

    changes.push_back({"every byte in a record line, another record modified", Kind::EveryByteInRecordLine,
                       modifyPatente, bytes(Kind::EveryByteInRecordLine, ReplaceLine(LineOf(kPatenteLine), patente3))});
    changes.push_back({"every byte in a record line, class deleted", Kind::EveryByteInRecordLine, DeleteClass("Casa"),
                       bytes(Kind::EveryByteInRecordLine, EraseLines({LineOf(kCasaLine), LineOf(kMutuoLine)}))});

    // Patente's line has twelve fields here, and the window has ten captions, so the two extra
    // ones are never in view. Changing the record is refused, while deleting it, below, is allowed
    // because the line goes as a whole.
    changes.push_back(
        {"over-long record line, its modification refused", Kind::OverLongRecordLine, modifyPatente, std::nullopt});
    changes.push_back({"over-long record line, another record modified", Kind::OverLongRecordLine,
                       Modify("Doc.Personali", "Passaporto", 3, QString("04/04/2004")),
                       bytes(Kind::OverLongRecordLine,
                             ReplaceLine(LineOf(kPassaportoLine), WithField(1, passaporto, 3, "04/04/2004")))});
    changes.push_back({"over-long record line, deleted", Kind::OverLongRecordLine, Delete("Doc.Personali", "Patente"),
                       bytes(Kind::OverLongRecordLine, EraseLines({OverLongPatente()}))});

    // Casa's line stands after the records and isn't read as a class, so the program knows Banca
    // alone, number 3 after the built-in 0 to 2. Nuova would become 4, the number Mutuo's record
    // already bears, and Mutuo would turn up in the new class.
    changes.push_back({"class line after the records, creation refused", Kind::ClassLinesAfterRecords,
                       CreateClass("Nuova"), std::nullopt});
    changes.push_back(
        {"class line after the records, record modified", Kind::ClassLinesAfterRecords,
         Modify("Banca", "Conto", 1, QString("IT99Y")),
         bytes(Kind::ClassLinesAfterRecords, ReplaceLine(LineOf(kContoLine), WithField(3, conto, 1, "IT99Y")))});
    // Mutuo's record moves from 4 to 3 although its class isn't listed, and Casa's misplaced line
    // stays where it is.
    changes.push_back({"class line after the records, class deleted", Kind::ClassLinesAfterRecords,
                       DeleteClass("Banca"), bytes(Kind::ClassLinesAfterRecords, bancaDeleted)});

    changes.push_back({"class characters outside 90..99, record modified", Kind::ClassCharactersOutOfRange,
                       modifyPatente,
                       bytes(Kind::ClassCharactersOutOfRange, ReplaceLine(LineOf(kPatenteLine), patente3))});
    // The lines with odd class characters must come through unshifted: of the remaining records,
    // only Mutuo's line changes.
    changes.push_back({"class characters outside 90..99, class deleted", Kind::ClassCharactersOutOfRange,
                       DeleteClass("Banca"), bytes(Kind::ClassCharactersOutOfRange, bancaDeleted)});

    // The bit is taken from the file and not from its folder, where a new file could still be made
    // and renamed over the old one. Each kind of change below therefore has to respect the file's
    // own mode.
    changes.push_back({"no write permission, modification", Kind::NoWritePermission, modifyPatente, std::nullopt});
    changes.push_back(
        {"no write permission, deletion", Kind::NoWritePermission, Delete("Doc.Personali", "Patente"), std::nullopt});
    changes.push_back(
        {"no write permission, class creation", Kind::NoWritePermission, CreateClass("Nuova"), std::nullopt});
    changes.push_back(
        {"no write permission, class deletion", Kind::NoWritePermission, DeleteClass("Casa"), std::nullopt});
    changes.push_back(
        {"no write permission, password change", Kind::NoWritePermission, ChangePassword("nuova"), std::nullopt});
    return changes;
}

// What happens to the data file between two events.
enum class Meanwhile { Removed, Folder, Rewritten };

// Another program's version of the sample: one value changed in place and
// one record more, written over the file.
StoreContent Theirs() {
    // The changed value is Patente's, not that of Passaporto, the record in view. A change to
    // Passaporto thus has nothing to clash with, and choosing Patente afterwards shows whether the
    // file was read again: its caption 4 must say 2040.
    StoreContent content = entry_steps::WithValue(Sample(), 1, 4, "2040");
    // Added at the end, so the line positions used in Moments() hold for this content as for the
    // sample.
    content.records.push_back({1, {"Carta", "CI 42", "Comune"}});
    return content;
}

// A moment after login, with Passaporto in view: what is done before the
// file changes, what after, and, when another program rewrote the file,
// what the action does to their content (no edit: it only reads).
struct Moment {
    QString name;
    // Runs while the sample is still on disk; `after` runs once the file has been removed,
    // replaced or rewritten.
    Action before;
    Action after;
    std::optional<Edit> edit;
    // Keeps the moment out of the rows where the file is removed or a folder takes its place.
    bool needsTheFile = false;  // covered elsewhere when the file is gone
};

std::vector<Moment> Moments() {
    const StoreContent theirs = Theirs();
    const Lines lines = StoreLines(theirs);
    const std::string passaporto = lines[5];
    // Starting from the sample's values is right because Theirs() leaves Passaporto as it was.
    const std::string changedPassaporto = WithField(1, Enciphered(kPassaporto), 2, "Prefettura");
    const auto nothing = [](Harness&) {};
    // When the file is gone, the program may already refuse to begin the modification. The button
    // then doesn't read "Modifica", and pressing on would test some other action.
    const auto saveModification = [](Harness& h) {
        if (h.form().Abut->text() == "Modifica") SaveModification(h, QString("Prefettura"));
    };
    std::vector<Moment> moments;
    moments.push_back({"choose a class", nothing, [](Harness& h) { h.chooseClass("Doc.Personali"); }, std::nullopt});
    moments.push_back({"choose a record", nothing, [](Harness& h) { h.chooseRecord("Patente"); }, std::nullopt});
    // The entry is already open when the other program writes. Saving must put one line into their
    // content and not bring back the older file.
    moments.push_back({"modify, begun before", [](Harness& h) { BeginModification(h, 2); }, saveModification,
                       ReplaceLine(passaporto, changedPassaporto)});
    moments.push_back({"modify", nothing,
                       [=](Harness& h) {
                           BeginModification(h, 2);
                           saveModification(h);
                       },
                       ReplaceLine(passaporto, changedPassaporto)});
    moments.push_back({"delete", nothing,
                       [](Harness& h) {
                           // The answer is set before the action is triggered, because the
                           // question comes up during trigger().
                           h.dialogs.answer(Answer::Yes);
                           h.form().DRec->trigger();
                       },
                       EraseLines({passaporto})});
    // The record list's text stands for a record chosen: RESET first, as "Aggiungi Record" wants.
    moments.push_back({"add a record", [](Harness& h) { QTest::mouseClick(h.form().Rbut, Qt::LeftButton); },
                       [](Harness& h) {
                           entry_steps::StartEntry(h);
                           for (const QString& value : NewRecordValues("Nuovo")) entry_steps::TypeStep(h, value);
                           QTest::mouseClick(h.form().Abut, Qt::LeftButton);
                       },
                       [](Lines edited) {
                           // The new record goes after Carta, the one the other program added.
                           edited.push_back(arcavo::RecordLine(1, Enciphered(NewRecordValues("Nuovo"))));
                           return edited;
                       },
                       true});
    moments.push_back({"create a class", nothing, CreateClass("Nuova"), InsertAfter(lines[2], ClassLineOf("Nuova"))});
    // Casa is chosen while the file is still the old one, and the deletion then has to work on
    // their content. As the last class it leaves no record to renumber.
    moments.push_back({"delete a class", [](Harness& h) { h.chooseClass("Casa"); },
                       [](Harness& h) {
                           h.dialogs.answer(Answer::Ok);
                           h.form().Dcla->trigger();
                       },
                       EraseLines({lines[2], lines[7]})});
    moments.push_back({"change the password", nothing, ChangePassword("nuova"),
                       NewHeader(arcavo::HeaderLine("nuova", arcavo::kChangeTag))});
    return moments;
}

// Sends what the process writes to its standard output and error into a
// file until the end of its scope.
class CapturedOutput {
public:
    // Redirects the descriptors and not the C++ streams, so output is caught whichever library
    // writes it. The flushes come first: text still buffered from before would otherwise land in
    // the file.
    CapturedOutput() : file_(std::tmpfile()) {
        std::fflush(stdout);
        std::fflush(stderr);
        // Descriptor 1 is kept in saved_[0] and 2 in saved_[1], so that restore() can put each
        // back in its place.
        for (int fd : {1, 2}) {
            saved_[fd - 1] = ::dup(fd);
            ::dup2(::fileno(file_), fd);
        }
    }
    // After an explicit restore() this second call finds nothing to put back and just reads the
    // file again. On an early exit it is the call that returns the terminal.
    ~CapturedOutput() {
        restore();
        std::fclose(file_);
    }
    // Gives the terminal back and returns what was written meanwhile.
    std::string restore() {
        if (saved_[0] >= 0) {
            // Flushed while the descriptors still point at the file. Done after the switch, the
            // buffered rest would go to the terminal and be missing from the returned bytes.
            std::fflush(stdout);
            std::fflush(stderr);
            for (int fd : {1, 2}) {
                ::dup2(saved_[fd - 1], fd);
                ::close(saved_[fd - 1]);
                // Marks the descriptor as given back, so that a second call doesn't close a number
                // that may by then belong to another file.
                saved_[fd - 1] = -1;
            }
        }
        std::string bytes;
        // The duplicated descriptors share one file position, which the captured writes have moved
        // to the end.
        std::rewind(file_);
        // The character is held in an int so that the byte 0xFF isn't taken for EOF.
        for (int c; (c = std::fgetc(file_)) != EOF;) bytes += static_cast<char>(c);
        return bytes;
    }

private:
    std::FILE* file_;
    // -1 means not redirected. Both entries are set and reset together, so restore() checks the
    // first alone.
    int saved_[2] = {-1, -1};
};

// Sets the umask of the whole process to 0 for its scope, so the bits of a new file are those its
// creator asked for. Under a umask of 077, a file created with 0666 would look owner-only as well.
class NoUmask {
public:
    NoUmask() : previous_(::umask(0)) {}
    ~NoUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};

// The mask keeps the nine read, write and execute bits and drops set-id and sticky.
fs::perms PermissionsOf(const std::string& path) { return fs::status(path).permissions() & fs::perms::all; }

}  // namespace

class BadFilesTest : public QObject {
    Q_OBJECT
private slots:
    void startsAndShowsWhatItCanRead_data();
    void startsAndShowsWhatItCanRead();
    void changeDoesExactlyItsPartOrIsRefused_data();
    void changeDoesExactlyItsPartOrIsRefused();
    void folderInPlaceOfTheDataFile();
    void unreadableFileOpensOnceReadable();
    void fileGoneOrRewrittenBetweenEvents_data();
    void fileGoneOrRewrittenBetweenEvents();
    void filesHoldingSecretsAreOwnerOnly_data();
    void filesHoldingSecretsAreOwnerOnly();
    void sessionWritesNoSecretToTheTerminal();
};

void BadFilesTest::startsAndShowsWhatItCanRead_data() {
    // Kinds travel through the table as int, which needs no metatype declaration, and are cast
    // back after QFETCH.
    QTest::addColumn<int>("kind");
    // False means that the login is refused. The columns after `classes` are then not looked at.
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QStringList>("classes");
    QTest::addColumn<QString>("chosenClass");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QString>("chosenRecord");
    QTest::addColumn<QStringList>("shown");
    const QStringList documents = {"Passaporto", "Patente"};
    const QStringList patente(kPatente.begin(), kPatente.end());
    // Fills in the first column and hands back the row, so each line below streams the remaining
    // six in the order declared above.
    const auto row = [](const char* name, Kind kind) -> QTestData& { return QTest::newRow(name) << int(kind); };
    row("empty file", Kind::EmptyFile) << false << kBuiltins << "" << QStringList() << "" << QStringList();
    // The classes are listed before any login, so they show even though this file can't be opened.
    row("header without RS", Kind::HeaderWithoutRs)
        << false << kAllClasses << "" << QStringList() << "" << QStringList();
    row("no read permission", Kind::NoReadPermission)
        << false << kBuiltins << "" << QStringList() << "" << QStringList();
    // It opens, yet no class line or record is found, since nothing ends the first line.
    row("LF only: one line", Kind::LfOnly)
        << true << kBuiltins << "Doc.Personali" << QStringList() << "" << QStringList();
    row(qPrintable("a line of " + kLongLineSize), Kind::LongLine)
        << true << kAllClasses << "Doc.Personali" << QStringList{kLongName, "Passaporto", "Patente"} << ""
        << QStringList();
    row("every byte in the header", Kind::EveryByteInHeader)
        << true << kAllClasses << "Doc.Personali" << documents << "Patente" << patente;
    row("every byte in a class line", Kind::EveryByteInClassLine)
        << true << kAllClasses << "Casa" << QStringList{"Mutuo"} << "" << QStringList();
    row("every byte but CR and RS in a free text", Kind::EveryByteButCrRsInRecord)
        << true << kAllClasses << "Doc.Personali" << documents + QStringList{kOddName} << kOddName
        << QStringList{kOddName, "X1", "Comune", "", "", "", "", "", "", ""};
    row("every byte in a record line", Kind::EveryByteInRecordLine)
        << true << kAllClasses << "Doc.Personali" << documents << "" << QStringList();
    row("record line with twelve fields", Kind::OverLongRecordLine)
        << true << kAllClasses << "Doc.Personali" << documents << "Patente" << patente;
    // Casa is missing because class lines count only up to the first record line.
    row("class line after the records", Kind::ClassLinesAfterRecords)
        << true << kBuiltins + QStringList{"Banca"} << "Banca" << QStringList{"Conto"} << "" << QStringList();
    row("class characters outside 90..99", Kind::ClassCharactersOutOfRange)
        << true << kAllClasses << "Doc.Personali" << documents << "" << QStringList();
}

void BadFilesTest::startsAndShowsWhatItCanRead() {
    QFETCH(int, kind);
    QFETCH(bool, opens);
    QFETCH(QStringList, classes);
    QFETCH(QString, chosenClass);
    QFETCH(QStringList, records);
    QFETCH(QString, chosenRecord);
    QFETCH(QStringList, shown);
    if (NeedsPermissionsToCount(Kind(kind)) && ordinary_user::RanAsOrdinaryUser()) return;
    Harness h;
    WriteFileOfKind(h, Kind(kind));
    const std::string before = BytesOf(Kind(kind));
    Form1& f = h.start();
    QCOMPARE(class_steps::Entries(f.Cbox1), classes);

    h.login("segreto");
    QCOMPARE(f.session.Connected(), opens);
    if (!opens) {
        QVERIFY(RefusalShown(h, 0));
        // A file that can't be opened is not a wrong password and must not use up one of the
        // user's tries.
        QCOMPARE(f.session.Tries(), 0);
    } else {
        h.chooseClass(chosenClass);
        QCOMPARE(class_steps::Entries(f.Cbox2), records);
        if (!chosenRecord.isEmpty()) {
            h.chooseRecord(chosenRecord);
            QCOMPARE(pictures_and_captions::Captions(f.ALabel), shown);
        }
    }
    QCOMPARE(h.platform.ended, 0);
    // The read permission has to come back before the comparison below, or FileBytes couldn't read
    // the file.
    if (Kind(kind) == Kind::NoReadPermission) fs::permissions(h.dataPath(), fs::perms::owner_read);
    QVERIFY(FileBytes(h.dataPath()) == before);
}

void BadFilesTest::changeDoesExactlyItsPartOrIsRefused_data() {
    QTest::addColumn<int>("change");
    const auto changes = Changes();
    for (int i = 0; i < static_cast<int>(changes.size()); ++i) QTest::newRow(qPrintable(changes[i].name)) << i;
}

void BadFilesTest::changeDoesExactlyItsPartOrIsRefused() {
    QFETCH(int, change);
    const Change c = Changes()[change];
    if (NeedsPermissionsToCount(c.kind) && ordinary_user::RanAsOrdinaryUser()) return;
    Harness h;
    WriteFileOfKind(h, c.kind);
    const std::string before = BytesOf(c.kind);
    h.start();
    h.login("segreto");
    QVERIFY(h.form().session.Connected());
    // Messages already shown at start-up or login don't count: the checks below look at dialogs
    // from this index on.
    const std::size_t boxes = h.dialogs.shown.size();

    c.act(h);
    QCOMPARE(h.platform.ended, 0);
    // Neither a refused nor a finished change may leave a temporary file beside the data file.
    QCOMPARE(FilesIn(h.current()), QStringList{"Custa.dla"});
    if (c.kind == Kind::NoWritePermission)
        fs::permissions(h.dataPath(), fs::perms::owner_read | fs::perms::owner_write);
    const std::string bytes = FileBytes(h.dataPath());
    if (!c.after) {
        VERIFY_REFUSED_UNCHANGED(h, boxes, h.dataPath(), before);
        return;
    }
    QVERIFY2(!ErrorShown(h, boxes), qPrintable(h.dialogs.last().text));
    // The expected bytes are made only now, for this one row.
    const std::string after = (*c.after)();
    // Sizes are compared first because a difference in length says more than a bare mismatch.
    QVERIFY2(bytes.size() == after.size(),
             qPrintable(QString("%1 bytes instead of %2").arg(bytes.size()).arg(after.size())));
    QVERIFY2(bytes == after, "the file is not what the change should make of it");
}

void BadFilesTest::folderInPlaceOfTheDataFile() {
    Harness h;
    fs::create_directory(h.dataPath());
    Form1& f = h.start();
    // A folder is no data file, so the window starts with the same choice as on a first run, and
    // the password is entered twice as there.
    QVERIFY(f.Combo1->isVisible());
    QCOMPARE(h.dialogs.last().title, QString("Scelta Sincro"));
    const std::size_t boxes = h.dialogs.shown.size();
    h.login("nuova");
    h.login("nuova");
    QVERIFY(RefusalShown(h, boxes));
    QVERIFY(!f.session.Connected());
    QCOMPARE(h.platform.ended, 0);
    QVERIFY(fs::is_directory(h.dataPath()));
    // Nothing may have been written inside the folder either.
    QVERIFY(fs::is_empty(h.dataPath()));
    QCOMPARE(FilesIn(h.current()), QStringList{"Custa.dla"});
}

void BadFilesTest::unreadableFileOpensOnceReadable() {
    if (ordinary_user::RanAsOrdinaryUser()) return;
    Harness h;
    WriteFileOfKind(h, Kind::NoReadPermission);
    Form1& f = h.start();
    h.login("segreto");
    QVERIFY(!f.session.Connected());
    // The same window carries on. It started with the built-in classes alone, so the full list
    // after this login shows that the class lines were read again.
    fs::permissions(h.dataPath(), fs::perms::owner_read | fs::perms::owner_write);
    h.login("segreto");
    QVERIFY(f.session.Connected());
    QCOMPARE(class_steps::Entries(f.Cbox1), kAllClasses);
    h.chooseClass("Casa");
    QCOMPARE(class_steps::Entries(f.Cbox2), QStringList{"Mutuo"});
}

void BadFilesTest::fileGoneOrRewrittenBetweenEvents_data() {
    QTest::addColumn<int>("meanwhile");
    QTest::addColumn<int>("moment");
    const auto moments = Moments();
    const std::pair<Meanwhile, const char*> changes[] = {{Meanwhile::Removed, "removed"},
                                                         {Meanwhile::Folder, "a folder in its place"},
                                                         {Meanwhile::Rewritten, "rewritten by another program"}};
    for (const auto& [meanwhile, name] : changes) {
        for (int i = 0; i < static_cast<int>(moments.size()); ++i) {
            // Rows are skipped here, but `i` remains the index into Moments(), so the test still
            // picks the right moment.
            if (meanwhile != Meanwhile::Rewritten && moments[i].needsTheFile) continue;
            QTest::newRow(qPrintable(QString("%1, %2").arg(name, moments[i].name))) << int(meanwhile) << i;
        }
    }
}

void BadFilesTest::fileGoneOrRewrittenBetweenEvents() {
    QFETCH(int, meanwhile);
    QFETCH(int, moment);
    const Moment m = Moments()[moment];
    Harness h;
    Form1& f = entry_steps::ShowRecord(h, Sample(), "Doc.Personali", "Passaporto");
    m.before(h);
    const std::size_t boxes = h.dialogs.shown.size();
    const std::string theirs = JoinLines(StoreLines(Theirs()));
    switch (Meanwhile(meanwhile)) {
    case Meanwhile::Removed: fs::remove(h.dataPath()); break;
    case Meanwhile::Folder:
        // The file must go first, since a directory can't be created under a name that is taken.
        fs::remove(h.dataPath());
        fs::create_directory(h.dataPath());
        break;
    case Meanwhile::Rewritten: WriteBytes(h.dataPath(), theirs); break;
    }

    m.after(h);
    QCOMPARE(h.platform.ended, 0);
    // After a removal the folder must stay empty: an action must not bring the file back from what
    // the window still holds in memory.
    QCOMPARE(FilesIn(h.current()),
             Meanwhile(meanwhile) == Meanwhile::Removed ? QStringList() : QStringList{"Custa.dla"});
    if (Meanwhile(meanwhile) != Meanwhile::Rewritten) {
        QVERIFY2(RefusalShown(h, boxes), "the program went on without a word");
        if (Meanwhile(meanwhile) == Meanwhile::Folder) QVERIFY(fs::is_empty(h.dataPath()));
        return;
    }
    QVERIFY2(!ErrorShown(h, boxes), qPrintable(h.dialogs.last().text));
    if (m.edit) {
        // Both changes must be there: the other program's, with this one applied on top.
        QVERIFY(FileBytes(h.dataPath()) == Rewritten(theirs, *m.edit));
    } else {
        QVERIFY(FileBytes(h.dataPath()) == theirs);
        // Of the moments without an edit, one lists the class again and must show Carta; the other
        // opens Patente and must show the new value.
        if (m.name == "choose a class")
            QCOMPARE(class_steps::Entries(f.Cbox2), QStringList({"Carta", "Passaporto", "Patente"}));
        else
            QCOMPARE(f.ALabel[4]->text(), QString("2040"));
    }
}

void BadFilesTest::filesHoldingSecretsAreOwnerOnly_data() {
    QTest::addColumn<QString>("operation");
    QTest::newRow("first run") << "first run";
    QTest::newRow("field modification") << "modification";
    QTest::newRow("class creation") << "class";
    QTest::newRow("password change") << "password";
}

// A new file is owner-only; a rewritten one keeps the bits its owner gave it
// (the program warns about them instead).
void BadFilesTest::filesHoldingSecretsAreOwnerOnly() {
    QFETCH(QString, operation);
    // Declared before the harness, so that the umask is already 0 when the sample store is
    // written.
    const NoUmask open;
    Harness h;
    std::string before;       // no file before a first run
    std::size_t started = 0;  // the dialogs of the start-up, with the warning about the file's mode
    if (operation == "first run") {
        h.start();
        h.login("nuova");
        h.login("nuova");
    } else {
        h.writeStore(Sample());
        before = FileBytes(h.dataPath());
        // The file has to start open to everybody, or keeping its bits would prove nothing at the
        // end.
        QCOMPARE(PermissionsOf(h.dataPath()), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                                  fs::perms::group_write | fs::perms::others_read |
                                                  fs::perms::others_write);
        h.start();
        started = h.dialogs.shown.size();
        h.login("segreto");
        if (operation == "modification")
            Modify("Doc.Personali", "Patente", 3, QString("15/03/2001"))(h);
        else if (operation == "class")
            CreateClass("Nuova")(h);
        else
            ChangePassword("nuova")(h);
    }
    QVERIFY(h.form().session.Connected());
    QVERIFY2(!ErrorShown(h, started), qPrintable(h.dialogs.last().text));
    // Makes sure that the operation did write, since an untouched file would keep its bits too.
    QVERIFY(FileBytes(h.dataPath()) != before);
    const auto ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    const auto everyone =
        ownerOnly | fs::perms::group_read | fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
    QCOMPARE(PermissionsOf(h.dataPath()), operation == "first run" ? ownerOnly : everyone);
    // The lock file holds nothing: it takes the data file's bits, so that
    // whoever may write the data file may take its lock.
    QCOMPARE(PermissionsOf(arcavo::LockPath(h.dataPath())), PermissionsOf(h.dataPath()));
    QCOMPARE(FilesIn(h.current()), QStringList{"Custa.dla"});
}

void BadFilesTest::sessionWritesNoSecretToTheTerminal() {
    const QString password = "Qz-segreta-81";
    // The first three fields and the last carry distinctive texts that are unlikely to turn up in
    // output by chance.
    const std::array<QString, 10> entered = {"Riservato-K3x", "Numero-77Ab", "Ufficio-Tq", "", "", "", "", "", "",
                                             "nota-intima-5"};
    const QString modified = "Nuovo-W9y";
    Harness h;
    StoreContent content = Sample();
    content.password = password;
    h.writeStore(content);
    std::string captured;
    {
        // In place before the window starts, so start-up messages are searched as well. The store
        // is written before that, outside the capture.
        CapturedOutput output;
        Form1& f = h.start();
        h.login(password);
        h.chooseClass("Doc.Personali");
        entry_steps::StartEntry(h);
        for (const QString& value : entered) entry_steps::TypeStep(h, value);
        QTest::mouseClick(f.Abut, Qt::LeftButton);
        h.chooseRecord(entered[0]);
        BeginModification(h, 2);
        f.Addbox->clear();
        Harness::type(f.Addbox, modified);
        QTest::mouseClick(f.Abut, Qt::LeftButton);
        // The output is given back before the checks, so a failure report reaches the terminal and
        // not the capture file.
        captured = output.restore();
    }
    // Shows that the session really saved the texts; one that stopped early would have had no
    // secret to print.
    QCOMPARE(h.form().ALabel[2]->text(), modified);
    QVERIFY(!ErrorShown(h, 0));
    QStringList secrets = {password, modified};
    // An empty text is found in any output and would make the check below fail.
    for (const QString& value : entered)
        if (!value.isEmpty()) secrets << value;
    for (const QString& secret : secrets)
        QVERIFY2(captured.find(Bytes(secret)) == std::string::npos, qPrintable(secret + " reached the terminal"));
}

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included at the
// end.
QTEST_MAIN(BadFilesTest)
#include "test_bad_files.moc"
