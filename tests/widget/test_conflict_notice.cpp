// A sync client's conflict copy beside the data file: the window tells of it
// once a run, at login and before a change, and merges it when asked.
#include <QAction>
#include <QComboBox>
#include <QTest>

#include <filesystem>

#include "shell/titles.h"
#include "tests/support/harness.h"
#include "tests/support/start_steps.h"

using start_steps::StartConnected;

namespace {

// The date and time in the name are what the notice shows: 20261225-011005 becomes 25/12/2026
// 01:10:05. The second name follows another pattern, for which the notice names ownCloud/Nextcloud
// instead of Syncthing.
const char* const kCopyName = "Custa.sync-conflict-20261225-011005-ABCDEFG.dla";
const char* const kLaterCopyName = "Custa_conflict-20261226-090000.dla";

StoreContent Store() {
    StoreContent content;
    content.classes = {{"Auto", {"Targa"}}};
    content.records = {{0, {"Visa", "Banca Uno"}}, {1, {"Patente", "AB123"}}, {3, {"Fiat", "AA000"}}};
    return content;
}

// The store as another machine left it: a record more, one changed.
StoreContent Copy(const QString& password = "segreto") {
    StoreContent content = Store();
    content.password = password;
    // Record 1 is Patente, whose value goes from AB123 to CD456; Panda is added to class 3, Auto.
    // These two differences are the "1 record" and "1 record" counted in Notice, so a change here
    // needs one there too.
    content.records[1].values[1] = "CD456";
    content.records.push_back({3, {"Panda", "BB111"}});
    return content;
}

// The counts are fixed in the text and hold only for Copy() beside Store(). The three arguments go
// in with one arg() call, which replaces all the markers at once, so a path that happens to
// contain "%2" is not taken for a marker.
Message Notice(const std::string& path, const QString& date, const QString& extra = {}) {
    return {QString("Accanto al file dati c'\u00e8 una copia in conflitto, lasciata da Syncthing quando due "
                    "computer hanno cambiato il file nello stesso tempo:\r\n%1\r\ndel %2.\r\n"
                    "Contiene 1 record che il file dati non ha e 1 record con il nome di un record del file dati "
                    "ma con valori diversi.\r\n%3"
                    "Unirla ora al file dati? I record aggiunti, cambiati o cancellati sull'altro computer entrano "
                    "nel file dati, quelli cambiati da tutte e due le parti restano in due versioni; poi la copia "
                    "viene tolta.\r\nCon No la copia resta dov'\u00e8 e il programma te la ricorda alla prossima "
                    "apertura.")
                .arg(QString::fromStdString(path), date, extra),
            title::kConflictCopy, Icon::Warning, Buttons::YesNo, Answer::No};
}

// Counting by title leaves out boxes about other matters, such as those an action shows for
// reasons of its own.
int CountTitled(const ScriptedDialogs& dialogs, const QString& title) {
    return static_cast<int>(
        std::count_if(dialogs.shown.begin(), dialogs.shown.end(), [&](const Message& m) { return m.title == title; }));
}

}  // namespace

// The copies lie beside the data file as plain files, and the tests differ in when they appear and
// in what is answered. Answers are queued before the login or action that opens the box; a box
// without a queued answer gets its default, which is No for the notice.
class ConflictNoticeTest : public QObject {
    Q_OBJECT
private slots:
    void toldAtLoginAndMergedOnYes();
    void toldOnceARunAndANewCopyBeforeAChange();
    void aCopyWithAnotherPasswordNeedsASecondYes();
};

void ConflictNoticeTest::toldAtLoginAndMergedOnYes() {
    Harness h;
    const std::string copy = h.current() + "/" + kCopyName;
    // The copy is there before the window starts, so the check after start() shows that the notice
    // waits for the login and not for the copy.
    WriteBytes(copy, JoinLines(StoreLines(Copy())));
    h.writeStore(Store());
    Form1& f = h.start();
    QCOMPARE(CountTitled(h.dialogs, title::kConflictCopy), 0);  // nobody is connected yet
    h.dialogs.answer(Answer::Yes);
    h.login("segreto");
    QCOMPARE(h.dialogs.shown.size(), 2u);
    QCOMPARE(h.dialogs.shown[0], Notice(copy, "25/12/2026 01:10:05"));
    // Patente differs: without a journal to say which side changed it, both
    // versions stay, one under a name the user recognises.
    QCOMPARE(h.dialogs.shown[1],
             (Message{"La copia \u00e8 stata unita al file dati: 1 record aggiunti, 0 cambiati, 0 cancellati, 1 "
                      "tenuti in due versioni.\r\nDelle due versioni di un record, una ora si chiama \u00abPatente "
                      "(copia in conflitto)\u00bb.\r\nLa copia \u00e8 stata tolta.",
                      title::kConflictCopy, Icon::Information, Buttons::Ok, Answer::Ok}));
    QVERIFY(!std::filesystem::exists(copy));
    // Only the header and the class line are compared, since the merge may change the records
    // after them but must leave these two in place.
    QVERIFY(FileBytes(h.dataPath()).starts_with(JoinLines({StoreLines(Store())[0], StoreLines(Store())[1]})));
    // The window shows what arrived.
    h.chooseClass("Auto");
    // Fiat was there, Panda came with the copy. The lists are looked at in the running window,
    // without a restart, so the merge must also refresh what is in memory.
    QCOMPARE(f.Cbox2->count(), 2);
    QCOMPARE(f.Cbox2->itemText(1), QString("Panda"));
    h.chooseClass("Doc.Personali");
    QCOMPARE(f.Cbox2->count(), 2);
    QCOMPARE(f.Cbox2->itemText(0), QString("Patente"));
    QCOMPARE(f.Cbox2->itemText(1), QString("Patente (copia in conflitto)"));
}

void ConflictNoticeTest::toldOnceARunAndANewCopyBeforeAChange() {
    Harness h;
    const std::string copy = h.current() + "/" + kCopyName;
    WriteBytes(copy, JoinLines(StoreLines(Copy())));
    Form1& f = StartConnected(h, Store());
    QCOMPARE(h.dialogs.shown.size(), 1u);
    QCOMPARE(h.dialogs.last(), Notice(copy, "25/12/2026 01:10:05"));  // answered No, its default
    QVERIFY(std::filesystem::exists(copy));
    QCOMPARE(FileBytes(h.dataPath()), JoinLines(StoreLines(Store())));

    f.Arec->trigger();  // a change: the copy told of already is not told again
    QCOMPARE(CountTitled(h.dialogs, title::kConflictCopy), 1);

    const std::string later = h.current() + "/" + kLaterCopyName;
    // The contents are those of the first copy; only the name is new, and that is enough for a
    // second notice.
    WriteBytes(later, JoinLines(StoreLines(Copy())));
    f.Dcla->trigger();
    QCOMPARE(CountTitled(h.dialogs, title::kConflictCopy), 2);
    QVERIFY(h.dialogs.last().text.contains(QString::fromStdString(later)));
    QVERIFY(h.dialogs.last().text.contains("lasciata da ownCloud/Nextcloud"));
    QVERIFY(h.dialogs.last().text.contains("del 26/12/2026 09:00:00."));

    // A new run tells again.
    h.restart();
    h.login("segreto");
    // Both copies are still there, so the new run tells of each. The two notices of the run before
    // are not part of this count, or it would be 4.
    QCOMPARE(CountTitled(h.dialogs, title::kConflictCopy), 2);
}

void ConflictNoticeTest::aCopyWithAnotherPasswordNeedsASecondYes() {
    Harness h;
    const std::string copy = h.current() + "/" + kCopyName;
    WriteBytes(copy, JoinLines(StoreLines(Copy("altra"))));
    h.writeStore(Store());
    h.start();
    // The answers are used in the order queued: Yes to the merge, then No to the question about
    // the password.
    h.dialogs.answer(Answer::Yes);
    h.dialogs.answer(Answer::No);
    h.login("segreto");
    QCOMPARE(h.dialogs.shown.size(), 2u);
    QCOMPARE(h.dialogs.shown[0], Notice(copy, "25/12/2026 01:10:05",
                                        "Attenzione: la copia ha una password diversa da quella del file dati.\r\n"));
    QCOMPARE(h.dialogs.shown[1].buttons, Buttons::YesNo);
    QCOMPARE(h.dialogs.shown[1].defaultAnswer, Answer::No);
    // A No at the second question counts for the whole merge: the data file keeps its bytes and
    // the copy stays, so the user can be asked again.
    QCOMPARE(FileBytes(h.dataPath()), JoinLines(StoreLines(Store())));
    QVERIFY(std::filesystem::exists(copy));

    // With the second Yes it is merged, and the store keeps its own password.
    h.restart();
    h.dialogs.answer(Answer::Yes);
    h.dialogs.answer(Answer::Yes);
    h.login("segreto");
    QVERIFY(!std::filesystem::exists(copy));
    // The header line is what differs between the two passwords. The records may have changed by
    // now, so just the start of the file is compared with the store's own header.
    QCOMPARE(FileBytes(h.dataPath()).substr(0, StoreLines(Store())[0].size()), StoreLines(Store())[0]);
    // Index 5 counts from the header: 0 header, 1 Auto, 2 Visa, 3 Patente, 4 Fiat, 5 Panda.
    QVERIFY(FileBytes(h.dataPath()).find(StoreLines(Copy())[5]) != std::string::npos);  // Panda
}

QTEST_MAIN(ConflictNoticeTest)
#include "test_conflict_notice.moc"
