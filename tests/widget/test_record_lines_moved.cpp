// The record shown is the file's as it is when the record is chosen: after
// another program changed the file since the list was read, and after the
// window's own additions and deletions, which it makes in the list itself.
#include <QAction>
#include <QComboBox>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "classes/catalogue.h"
#include "records/name_list_model.h"
#include "records/record_names.h"
#include "records/record_view.h"
#include "storage/cipher.h"
#include "storage/dataformat.h"
#include "storage/record_order.h"
#include "storage/recordlines.h"
#include "tests/support/entry_steps.h"
#include "tests/support/files.h"
#include "tests/support/harness.h"
#include "tests/support/pictures_and_captions.h"
#include "tests/support/user_actions.h"

Q_DECLARE_METATYPE(StoreContent)

using entry_steps::StartInClass;
using pictures_and_captions::Captions;

namespace {

const QString kClass = "Conti";

// Lines: 0 header, 1 the class "Conti" (class 3), 2 on the records in order.
StoreContent Store() {
    StoreContent content;
    content.classes = {
        {kClass, {"Banca", "IBAN", "Filiale", "Nota 1", "Nota 2", "Nota 3", "Nota 4", "Nota 5", "Nota 6"}}};
    content.records = {
        {3, {"Alba", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9"}},        // line 2
        {0, {"Alba", "Banca", "1", "2", "3", "4", "Pin", "7", "8", "9"}},           // line 3
        {3, {"Conto", "primo", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9"}},    // line 4
        {3, {"Conto", "secondo", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9"}},  // line 5
        {3, {"Zeta", "z1", "z2", "z3", "z4", "z5", "z6", "z7", "z8", "z9"}},        // line 6
    };
    return content;
}

StoreContent::Record Conti(std::array<QString, 10> values) { return {3, values}; }

// Puts `content` in the data file's place as a sync client does: a new file
// renamed over the old one.
void ReplaceStore(Harness& h, const StoreContent& content) {
    const std::string fresh = h.dataPath() + ".nuovo";
    arcavo::testing::WriteBytes(fresh, entry_steps::FileOf(content));
    // std::rename keeps an existing target on Windows; this replaces it there too.
    std::error_code error;
    std::filesystem::rename(fresh, h.dataPath(), error);
    QVERIFY2(!error, error.message().c_str());
}

QStringList Entries(const QComboBox* list) {
    QStringList entries;
    for (int i = 0; i < list->count(); ++i) entries << list->itemText(i);
    return entries;
}

// The record at `lineNo` of `content`'s file is on view.
void CheckShown(Form1& f, const StoreContent& content, long long lineNo) {
    const std::vector<std::string> lines = StoreLines(content);
    QVERIFY(f.recordView.RecordInView());
    QCOMPARE(f.recordView.RecLineNo(), lineNo);
    QCOMPARE(f.recordView.SearchLineNo(), lineNo);
    QCOMPARE(f.recordView.RecLine(), lines[std::size_t(lineNo)]);
    const auto& values = content.records[std::size_t(lineNo) - 2].values;
    QCOMPARE(Captions(f.ALabel), QStringList(values.begin(), values.end()));
}

// The list holds what a fresh read of the file would give it, the places
// of the lines included, and knows the file as the one it was read from.
void CheckListIsTheFiles(Form1& f, const std::string& path) {
    RecordNames fresh;
    QVERIFY(arcavo::ListRecordNames(path, f.catalogue.ClassNo(), fresh).ok());
    arcavo::SortRecordNames(fresh);
    const auto* model = qobject_cast<const NameListModel*>(f.Cbox2->model());
    QVERIFY(model);
    // Row by row: where the list keeps each name is its own affair.
    const auto byRow = [](const RecordNames& names) {
        std::vector<std::pair<std::string, arcavo::PackedPlace>> rows;
        for (std::size_t row = 0; row < names.size(); ++row) rows.emplace_back(names.at(row), names.place(row));
        return rows;
    };
    QVERIFY(byRow(model->names()) == byRow(fresh));
    QCOMPARE(f.catalogue.ListedStamp(), arcavo::StampOf(path));
}

// The window's own changes, each as the user makes it.
enum class OwnChange { Save, Delete, FieldLonger, FieldShorter, ClassAdded, PasswordLonger, PasswordShorter };

void MakeChange(Harness& h, OwnChange change) {
    Form1& f = h.form();
    switch (change) {
    case OwnChange::Save:
        entry_steps::StartEntry(h);
        for (const QString& value : user_actions::NewRecordValues("Beta")) entry_steps::TypeStep(h, value);
        QTest::mouseClick(f.Abut, Qt::LeftButton);
        return;
    case OwnChange::Delete:
        h.chooseRecord("Alba");
        h.dialogs.answer(Answer::Yes);
        f.DRec->trigger();
        return;
    case OwnChange::FieldLonger:
    case OwnChange::FieldShorter:
        h.chooseRecord("Alba");
        h.dialogs.answer(Answer::Yes);
        QTest::mouseClick(f.ALabel[2], Qt::LeftButton);
        f.Addbox->clear();
        Harness::type(f.Addbox, change == OwnChange::FieldLonger ? "un valore assai lungo" : "");
        QTest::mouseClick(f.Abut, Qt::LeftButton);
        return;
    case OwnChange::ClassAdded: class_steps::CreateClass(h, "Nuova", class_steps::LabelsOf("Nuova")); return;
    case OwnChange::PasswordLonger:
    case OwnChange::PasswordShorter: {
        const QString password = change == OwnChange::PasswordLonger ? "una password molto lunga" : "ab";
        h.dialogs.answer(Answer::Ok);
        f.Ckey->trigger();
        h.login(password);
        h.login(password);
        return;
    }
    }
}

// The record `name` of the list's class is on view, as the file now holds
// its first line.
void CheckShownAsFile(Form1& f, const std::string& path, const QString& name) {
    arcavo::RecordMatch match;
    QVERIFY(arcavo::FindRecord(path, f.catalogue.ClassNo(), arcavo::Cifra(Bytes(name)), match).ok());
    QVERIFY(match.line);
    QVERIFY(f.recordView.RecordInView());
    QCOMPARE(f.recordView.RecLine(), *match.line);
    QCOMPARE(f.recordView.RecLineNo(), static_cast<long long>(match.lineNo));
    QCOMPARE(f.ALabel[0]->text(), name);
}

}  // namespace

Q_DECLARE_METATYPE(OwnChange)

class RecordLinesMovedTest : public QObject {
    Q_OBJECT
private slots:
    void otherProgramsChangeIsShown_data();
    void otherProgramsChangeIsShown();
    void recordGoneElsewhereShowsNothing();
    void ownAdditionAndDeletionKeepTheListInStep();
    void ownChangeMovesTheListOrReadsItAgain_data();
    void ownChangeMovesTheListOrReadsItAgain();
};

void RecordLinesMovedTest::otherProgramsChangeIsShown_data() {
    QTest::addColumn<StoreContent>("theirs");
    QTest::addColumn<QString>("name");
    QTest::addColumn<long long>("lineNo");  // of the record in their file
    StoreContent above = Store();
    above.records.insert(above.records.begin(), Conti({"Nuovo", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9"}));
    QTest::newRow("a record added above") << above << "Zeta" << 7LL;
    StoreContent firstOfName = Store();
    firstOfName.records.insert(firstOfName.records.begin() + 1,
                               Conti({"Conto", "terzo", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9"}));
    QTest::newRow("the same name added before the first") << firstOfName << "Conto" << 3LL;
    // Every line where it was, the one listed among them: only the file's
    // stamp tells that the name's first line is now another.
    StoreContent sameLength = Store();
    sameLength.records[0] = Conti({"Conto", "t", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9"});
    QVERIFY(StoreLines(sameLength)[2].size() == StoreLines(Store())[2].size());
    QTest::newRow("the same name now first, on a line as long") << sameLength << "Conto" << 2LL;
    StoreContent firstGone = entry_steps::WithoutRecord(Store(), 2);
    QTest::newRow("the first of a name removed") << firstGone << "Conto" << 4LL;
    QTest::newRow("the record changed, longer")
        << entry_steps::WithValue(Store(), 0, 9, "una nota ben più lunga") << "Alba" << 2LL;
}

void RecordLinesMovedTest::otherProgramsChangeIsShown() {
    QFETCH(StoreContent, theirs);
    QFETCH(QString, name);
    QFETCH(long long, lineNo);
    Harness h;
    Form1& f = StartInClass(h, Store(), kClass);
    ReplaceStore(h, theirs);
    h.chooseRecord(name);
    CheckShown(f, theirs, lineNo);
}

void RecordLinesMovedTest::recordGoneElsewhereShowsNothing() {
    Harness h;
    Form1& f = StartInClass(h, Store(), kClass);
    h.chooseRecord("Alba");
    const QStringList alba = Captions(f.ALabel);
    ReplaceStore(h, entry_steps::WithoutRecord(Store(), 4));
    h.chooseRecord("Zeta");
    QVERIFY(!f.recordView.RecordInView());
    QCOMPARE(f.recordView.RecLineNo(), 2LL);
    QCOMPARE(Captions(f.ALabel), alba);
}

void RecordLinesMovedTest::ownAdditionAndDeletionKeepTheListInStep() {
    Harness h;
    Form1& f = StartInClass(h, Store(), kClass);
    StoreContent expected = Store();

    entry_steps::StartEntry(h);
    for (const QString& value : user_actions::NewRecordValues("Beta")) entry_steps::TypeStep(h, value);
    QTest::mouseClick(f.Abut, Qt::LeftButton);
    expected.records.push_back(Conti(user_actions::NewRecordValues("Beta")));
    QCOMPARE(arcavo::testing::FileBytes(h.dataPath()), entry_steps::FileOf(expected));
    QCOMPARE(Entries(f.Cbox2), (QStringList{"Alba", "Beta", "Conto", "Conto", "Zeta"}));
    CheckListIsTheFiles(f, h.dataPath());
    h.chooseRecord("Beta");
    CheckShown(f, expected, 7);
    h.chooseRecord("Conto");
    CheckShown(f, expected, 4);

    h.chooseRecord("Alba");
    h.dialogs.answer(Answer::Yes);
    f.DRec->trigger();
    expected = entry_steps::WithoutRecord(expected, 0);
    QCOMPARE(arcavo::testing::FileBytes(h.dataPath()), entry_steps::FileOf(expected));
    QCOMPARE(Entries(f.Cbox2), (QStringList{"Beta", "Conto", "Conto", "Zeta"}));
    CheckListIsTheFiles(f, h.dataPath());
    for (const auto& [name, lineNo] : {std::pair{"Zeta", 5LL}, {"Beta", 6LL}, {"Conto", 3LL}}) {
        h.chooseRecord(name);
        CheckShown(f, expected, lineNo);
    }
    // Opened again, the list is the file's.
    f.Cbox2->showPopup();
    f.Cbox2->hidePopup();
    QCOMPARE(Entries(f.Cbox2), (QStringList{"Beta", "Conto", "Conto", "Zeta"}));
    h.chooseRecord("Zeta");
    CheckShown(f, expected, 5);

    // The second of two entries of a name shows, and deletes, the first line
    // of the name: the entry of that line is the one that goes.
    const int second = f.Cbox2->findText("Conto") + 1;
    f.Cbox2->setCurrentIndex(second);
    emit f.Cbox2->activated(second);
    CheckShown(f, expected, 3);
    h.dialogs.answer(Answer::Yes);
    f.DRec->trigger();
    expected = entry_steps::WithoutRecord(expected, 1);
    QCOMPARE(arcavo::testing::FileBytes(h.dataPath()), entry_steps::FileOf(expected));
    QCOMPARE(Entries(f.Cbox2), (QStringList{"Beta", "Conto", "Zeta"}));
    CheckListIsTheFiles(f, h.dataPath());
    h.chooseRecord("Conto");
    CheckShown(f, expected, 3);
}

void RecordLinesMovedTest::ownChangeMovesTheListOrReadsItAgain_data() {
    QTest::addColumn<OwnChange>("change");
    // How the file stands when the change is made: as the list was read from
    // it, changed by another program since, or with a line end that a
    // rewrite mends (a bare CR), which moves the lines after it once more.
    QTest::addColumn<QString>("file");
    const std::pair<const char*, OwnChange> changes[] = {
        {"save", OwnChange::Save},
        {"delete", OwnChange::Delete},
        {"field longer", OwnChange::FieldLonger},
        {"field shorter", OwnChange::FieldShorter},
        {"class added", OwnChange::ClassAdded},
        {"password longer", OwnChange::PasswordLonger},
        {"password shorter", OwnChange::PasswordShorter},
    };
    for (const auto& [name, change] : changes)
        for (const char* file : {"as listed", "changed by another program", "a bare CR"})
            QTest::addRow("%s, %s", name, file) << change << QString(file);
}

void RecordLinesMovedTest::ownChangeMovesTheListOrReadsItAgain() {
    QFETCH(OwnChange, change);
    QFETCH(QString, file);
    Harness h;
    Form1& f = StartInClass(h, Store(), kClass);
    if (file == "a bare CR") {
        // Line 3 ends with a CR alone; the list is read from that file.
        const std::vector<std::string> lines = StoreLines(Store());
        std::string bytes;
        for (std::size_t i = 0; i < lines.size(); ++i) bytes += lines[i] + (i == 3 ? "\r" : "\r\n");
        arcavo::testing::WriteBytes(h.dataPath(), bytes);
        f.Cbox2->showPopup();
        f.Cbox2->hidePopup();
        CheckListIsTheFiles(f, h.dataPath());
    }
    if (file == "changed by another program") {
        StoreContent theirs = Store();
        theirs.records.insert(theirs.records.begin(),
                              Conti({"Nuovo", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9"}));
        ReplaceStore(h, theirs);
    }
    const auto before = arcavo::StampOf(h.dataPath());
    MakeChange(h, change);
    QVERIFY(arcavo::StampOf(h.dataPath()) != before);
    // A save appends: the bare CR stays, and the lines keep their places.
    if (file == "as listed" || (file == "a bare CR" && change == OwnChange::Save))
        CheckListIsTheFiles(f, h.dataPath());
    else
        QVERIFY(f.catalogue.ListedStamp() != arcavo::StampOf(h.dataPath()));
    // Opened, the list is the file's, read again where it could not follow.
    f.Cbox2->showPopup();
    f.Cbox2->hidePopup();
    CheckListIsTheFiles(f, h.dataPath());
    for (const QString name : {"Zeta", "Conto", "Alba"}) {
        if (f.Cbox2->findText(name) < 0) continue;  // deleted
        h.chooseRecord(name);
        CheckShownAsFile(f, h.dataPath(), name);
    }
}

QTEST_MAIN(RecordLinesMovedTest)
#include "test_record_lines_moved.moc"
