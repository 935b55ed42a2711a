// Changing one field of the record in view: the line rewritten with only that
// field changed, the clicks that begin nothing, and the refusals that keep
// the wrong line from ever being written.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#ifndef _WIN32
#include <sys/xattr.h>
#endif

#include "classes/catalogue.h"
#include "records/field_edit.h"
#include "shell/titles.h"
#include "tests/support/class_steps.h"
#include "tests/support/entry_steps.h"
#include "tests/support/faulty_filesystem.h"
#include "tests/support/harness.h"
#include "tests/support/named_stores.h"

using entry_steps::FileOf;
using entry_steps::ShowRecord;
using entry_steps::WithValue;

namespace {

// Positions of the records in Fixture(), used both to index content.records and to tell WithValue
// and WithoutRecord which record to change. Reordering the list in Fixture() means changing these
// too.
constexpr std::size_t kVisa = 0;
constexpr std::size_t kPassaporto = 1;
constexpr std::size_t kPatente = 2;

// Passaporto is spelled out here because the tests rely on its place and values: it stands at
// index 1, before Patente at 2, so deleting it moves Patente's line, and its field 3,
// "03/03/2003", tells its view apart from Patente's "01/02/2000".
StoreContent Fixture() {
    return named_stores::WithBanca(
        {named_stores::WithFreeText(named_stores::kVisa, "note varie"),
         {1, {"Passaporto", "YA555", "Questura", "03/03/2003", "2033", "p1", "p2", "p3", "p4", "p libera"}},
         named_stores::kPatente,
         named_stores::kAmex});
}

// The choice follows the class in view at the moment of the call: class 0, the credit cards, shows
// its values in CLabel, and the other classes use the grid in ALabel. Call it again after a change
// of class rather than keeping the pointer.
ClickLabel* ValueLabel(Form1& f, int field) { return f.catalogue.ClassNo() == 0 ? f.CLabel[field] : f.ALabel[field]; }

// Clicks a value label and answers Yes to the confirmation.
void BeginEdit(Harness& h, int field) {
    // The answer has to be set before the click, because mouseClick returns only once the click
    // has been handled, confirmation box included.
    h.dialogs.answer(Answer::Yes);
    QTest::mouseClick(ValueLabel(h.form(), field), Qt::LeftButton);
}

// Saves the modification that BeginEdit began. The box opens already holding the field's old
// value, so it is cleared first; otherwise the typed text would be added to "01/02/2000" instead
// of replacing it.
void SaveEdit(Harness& h, const QString& value) {
    h.form().Addbox->clear();
    Harness::type(h.form().Addbox, value);
    QTest::mouseClick(h.form().Abut, Qt::LeftButton);
}

// The modification is over: the text box and the button are gone.
bool EditingEnded(const Form1& f) {
    // isHidden() reads the widget's own hidden state, so the result does not depend on whether its
    // parent window is on screen. The caption must be back to "NUOVO" because the same button
    // serves entries and modifications, and line -1 means that no line is held for rewriting.
    return f.Addbox->isHidden() && f.Abut->isHidden() && f.Abut->text() == "NUOVO" && f.fieldEdit.EditLineNo() == -1;
}

}  // namespace

// Qt Test runs the private slots as tests, feeding each one the rows of the slot with the same
// name plus "_data". Each test builds its own Harness, so no record, file or queued answer passes
// from one to the next.
class FieldEditTest : public QObject {
    Q_OBJECT
private slots:
    void modificationRewritesOnlyItsField_data();
    void modificationRewritesOnlyItsField();
    void answeringNoChangesNothing();
    void cardTagsToggleInsteadOfEditing();
    void clicksThatBeginNothing_data();
    void clicksThatBeginNothing();
    void withoutARecordInViewNothingBegins_data();
    void withoutARecordInViewNothingBegins();
    void saveWritesTheLineItBeganWith_data();
    void saveWritesTheLineItBeganWith();
    void lineChangedByAnotherProgramIsNotOverwritten_data();
    void lineChangedByAnotherProgramIsNotOverwritten();
    void unstorableValueIsRefusedAndCanBeCorrected();
    void datoEndsAModificationUnsaved();
#ifndef _WIN32  // extended attributes
    void attributeTheNewFileCannotTakeKeepsTheFile();
#endif
};

// startText is what the text box must offer, newValue what is typed and must reach the file, and
// shown what the label reads afterwards. They differ where the view decorates a value. The wide
// column marks the free text, field 9, whose box is larger.
void FieldEditTest::modificationRewritesOnlyItsField_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("record");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("startText");
    QTest::addColumn<QString>("newValue");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("wide");
    QTest::newRow("grid, field 3") << "Doc.Personali" << int(kPatente) << 3 << "01/02/2000"
                                   << "15/03/2001"
                                   << "15/03/2001" << false;
    // The accented letter checks that a character outside ASCII survives the way to the file and
    // back to the label, unlike the "✓" that unstorableValueIsRefusedAndCanBeCorrected expects to
    // be refused.
    QTest::newRow("grid, free text") << "Doc.Personali" << int(kPatente) << 9 << "libera"
                                     << "nuova è libera"
                                     << "nuova è libera" << true;
    QTest::newRow("card, issuer") << "Carte Credito" << int(kVisa) << 1 << "Banca X"
                                  << "Banca Z"
                                  << "Banca Z" << false;
    // The label reads "Ph.0212" but the prefix belongs to the view alone: the box offers "0212",
    // the file receives "0213" and the label then shows "Ph.0213".
    QTest::newRow("card, phone without its prefix") << "Carte Credito" << int(kVisa) << 5 << "0212"
                                                    << "0213"
                                                    << "Ph.0213" << false;
    // Saving without a change must leave the stored phone as "0212". Were the prefix taken over
    // from the label, the file would get "Ph.0212" and the view would show it twice.
    QTest::newRow("card, phone saved as it was") << "Carte Credito" << int(kVisa) << 5 << "0212"
                                                 << "0212"
                                                 << "Ph.0212" << false;
    QTest::newRow("card, PIN") << "Carte Credito" << int(kVisa) << 7 << "1234"
                               << "9876"
                               << "9876" << false;
    QTest::newRow("card, free text") << "Carte Credito" << int(kVisa) << 9 << "note varie"
                                     << "altre note"
                                     << "altre note" << true;
}

void FieldEditTest::modificationRewritesOnlyItsField() {
    QFETCH(QString, className);
    QFETCH(int, record);
    QFETCH(int, field);
    QFETCH(QString, startText);
    QFETCH(QString, newValue);
    QFETCH(QString, shown);
    QFETCH(bool, wide);
    Harness h;
    const StoreContent content = Fixture();
    // values[0] is the record's name, by which the list chooses it, so the record index alone is
    // enough to open the right one.
    Form1& f = ShowRecord(h, content, className, content.records[record].values[0]);
    if (field == 7) QTest::mouseClick(f.CLabel[6], Qt::LeftButton);  // the PIN shows after a click on "Pin"

    BeginEdit(h, field);
    const Message& box = h.dialogs.last();
    // The Answer::No here is part of the box as it was asked for, not the reply, which BeginEdit
    // set to Yes. The parentheses around Message{...} keep the macro from splitting its arguments
    // at the commas within the braces.
    QCOMPARE(box, (Message{QString("Confermi di modificare\r\n  il campo selezionato ?"), QString(title::kFieldEdit),
                           Icon::Warning, Buttons::YesNo, Answer::No}));
    QCOMPARE(f.Addbox->text(), startText);
    QVERIFY(!f.Addbox->isHidden());
    // Both shapes end at the same right edge: 675 + 3255 = 3930 and 1455 + 2475 = 3930. The box
    // for free text gains its extra 780 twips on the left.
    QCOMPARE(TwipLeft(f.Addbox), wide ? 675 : 1455);
    QCOMPARE(TwipWidth(f.Addbox), wide ? 3255 : 2475);
    QCOMPARE(f.Abut->text(), QString("Modifica"));
    QVERIFY(!f.Abut->isHidden());
    // The label is emptied while its value is in the text box, so a modification that ends without
    // saving has to put the old text back.
    QCOMPARE(ValueLabel(f, field)->text(), QString());

    SaveEdit(h, newValue);
    // The whole file is compared, not just the changed field, so a change to a neighbouring field,
    // another record or a line ending fails the test too.
    QCOMPARE(FileBytes(h.dataPath()), FileOf(WithValue(content, record, field, newValue)));
    QCOMPARE(ValueLabel(f, field)->text(), shown);
    QVERIFY(EditingEnded(f));
    // The one box is the confirmation at the beginning; a save that succeeds shows none.
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
}

// The click is made directly because BeginEdit would answer Yes. The box must have been shown, yet
// the file, the label and the hidden text box stay as they were.
void FieldEditTest::answeringNoChangesNothing() {
    Harness h;
    Form1& f = ShowRecord(h, Fixture(), "Doc.Personali", "Patente");
    const std::string before = FileBytes(h.dataPath());
    QTest::mouseClick(f.ALabel[2], Qt::LeftButton);
    QCOMPARE(h.dialogs.last().title, QString(title::kFieldEdit));
    QCOMPARE(FileBytes(h.dataPath()), before);
    QCOMPARE(f.ALabel[2]->text(), QString("Motorizzazione"));
    QVERIFY(f.Addbox->isHidden());
    QVERIFY(f.Abut->isHidden());
}

// On a card, labels 6 and 8 are captions that act on the value after them: 6 shows and hides label
// 7, the PIN, and 8 switches label 9, the free text, between its usual height and 500 twips.
// Neither may ask for a confirmation.
void FieldEditTest::cardTagsToggleInsteadOfEditing() {
    Harness h;
    Form1& f = ShowRecord(h, Fixture(), "Carte Credito", "Visa");
    QVERIFY(f.CLabel[7]->isHidden());
    QTest::mouseClick(f.CLabel[6], Qt::LeftButton);
    QVERIFY(!f.CLabel[7]->isHidden());
    QTest::mouseClick(f.CLabel[6], Qt::LeftButton);
    QVERIFY(f.CLabel[7]->isHidden());
    // Read before the first click, so that the second one can be checked against the real starting
    // height rather than a fixed number.
    const int height = TwipHeight(f.CLabel[9]);
    QTest::mouseClick(f.CLabel[8], Qt::LeftButton);
    QCOMPARE(TwipHeight(f.CLabel[9]), 500);
    QTest::mouseClick(f.CLabel[8], Qt::LeftButton);
    QCOMPARE(TwipHeight(f.CLabel[9]), height);
    QVERIFY(h.dialogs.shown.empty());
    QVERIFY(f.Abut->isHidden());
}

// Field 0 is the record's name, which is not open to modification this way. The second row clicks
// field 3 while field 2 is being edited, so the click must neither ask again nor move the
// modification.
void FieldEditTest::clicksThatBeginNothing_data() {
    QTest::addColumn<bool>("editingField2");
    QTest::addColumn<int>("clicked");
    QTest::newRow("the name") << false << 0;
    QTest::newRow("another field while one is edited") << true << 3;
}

void FieldEditTest::clicksThatBeginNothing() {
    QFETCH(bool, editingField2);
    QFETCH(int, clicked);
    Harness h;
    Form1& f = ShowRecord(h, Fixture(), "Doc.Personali", "Patente");
    if (editingField2) BeginEdit(h, 2);
    // Counted after BeginEdit, whose confirmation is already in the list: the click is judged by
    // whether it adds a box, which works for both rows.
    const std::size_t boxes = h.dialogs.shown.size();
    const QString caption = f.ALabel[clicked]->text();
    QTest::mouseClick(f.ALabel[clicked], Qt::LeftButton);
    QCOMPARE(h.dialogs.shown.size(), boxes);
    QCOMPARE(f.ALabel[clicked]->text(), caption);
    QCOMPARE(f.Addbox->isHidden(), !editingField2);
    if (editingField2) QCOMPARE(f.fieldEdit.FieldNo(), 2);
}

// The state is read as text by the test: "entry" is matched as a prefix and "record" as a suffix,
// so "entry, record" takes both steps. "class" matches no branch and leaves the class as it was
// just chosen. A new row has to respect these matches.
void FieldEditTest::withoutARecordInViewNothingBegins_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("reason");
    const QString noRecord =
        "Nessun record in vista.\r\nScegli prima un record nella lista, poi il campo da modificare.";
    QTest::newRow("class just chosen") << "class" << noRecord;
    QTest::newRow("look-up that found nothing") << "not found" << noRecord;
    QTest::newRow("end of an entry") << "entry" << noRecord;
    QTest::newRow("record chosen during an entry") << "entry, record"
                                                   << "È in corso l'inserimento di un record o di una classe.\r\n"
                                                      "Concludilo, o annullalo, prima di modificare un campo.";
}

// Puts the window in a state where the labels can be clicked but belong to no record open to
// modification, then clicks field 3. One box must give the reason, and neither the file nor the
// modification state may change.
void FieldEditTest::withoutARecordInViewNothingBegins() {
    QFETCH(QString, state);
    QFETCH(QString, reason);
    Harness h;
    Form1& f = entry_steps::StartInClass(h, Fixture(), "Doc.Personali");
    if (state == "not found") {
        // The labels keep the values of the record shown before.
        h.chooseRecord("Patente");
        // The file is rewritten after the list was filled, so Passaporto can still be chosen
        // although its line is gone. The look-up then fails while Patente's values are still on
        // the labels, and a click must not be taken as meant for Patente.
        WriteBytes(h.dataPath(), FileOf(entry_steps::WithoutRecord(Fixture(), kPassaporto)));
        h.chooseRecord("Passaporto");
    } else if (state.startsWith("entry")) {
        entry_steps::StartEntry(h);
        // Ten steps, one for each of the fields 0 to 9, bring the entry to its end, where it waits
        // to be saved.
        for (int i = 0; i < 10; ++i) entry_steps::TypeStep(h, "nuovo " + QString::number(i));
        if (state.endsWith("record")) h.chooseRecord("Patente");
    }
    const std::string before = FileBytes(h.dataPath());
    QTest::mouseClick(f.ALabel[3], Qt::LeftButton);
    // Exactly one box, so the steps that prepare the state must not have shown any themselves, the
    // failed look-up included.
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    const Message& box = h.dialogs.last();
    QCOMPARE(box.text, reason);
    QCOMPARE(box.title, QString(title::kFieldEdit));
    QCOMPARE(box.buttons, Buttons::Ok);
    QCOMPARE(FileBytes(h.dataPath()), before);
    QCOMPARE(f.fieldEdit.EditLineNo(), -1);
    QVERIFY(f.Abut->text() != "Modifica");
    // The entry is still waiting for its save: a refused click must not take the button away from
    // it.
    if (state.startsWith("entry")) QCOMPARE(f.Abut->text(), QString("SALVA"));
}

// Each row changes the view between the beginning and the save. The "delete" row also moves the
// line being edited: with Passaporto gone, Patente goes from index 1 + 1 to index 1, and the
// modification has to follow it.
void FieldEditTest::saveWritesTheLineItBeganWith_data() {
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("passaportoDeleted");
    QTest::newRow("another record chosen") << "choose" << false;
    QTest::newRow("the view reset") << "reset" << false;
    QTest::newRow("an earlier record deleted") << "delete" << true;
}

// A modification belongs to the line it began with, not to the record in view when "Modifica" is
// pressed. Here it begins on Patente, the view moves on, and the saved value must still land in
// Patente.
void FieldEditTest::saveWritesTheLineItBeganWith() {
    QFETCH(QString, meanwhile);
    QFETCH(bool, passaportoDeleted);
    Harness h;
    const StoreContent content = Fixture();
    Form1& f = ShowRecord(h, content, "Doc.Personali", "Patente");
    BeginEdit(h, 3);
    if (meanwhile == "reset") {
        QTest::mouseClick(f.Rbut, Qt::LeftButton);
    } else {
        h.chooseRecord("Passaporto");
        if (meanwhile == "delete") {
            h.dialogs.answer(Answer::Yes);
            f.DRec->trigger();
        }
    }
    SaveEdit(h, "15/03/2001");
    // The value is set before the record is removed because kPatente counts positions in the full
    // list. After removing Passaporto, index 2 would be a different record.
    StoreContent expected = WithValue(content, kPatente, 3, "15/03/2001");
    if (passaportoDeleted) expected = entry_steps::WithoutRecord(expected, kPassaporto);
    QCOMPARE(FileBytes(h.dataPath()), FileOf(expected));
    QVERIFY(EditingEnded(f));
    // What the view shows now is not the record that was changed.
    if (meanwhile == "choose")
        QCOMPARE(f.ALabel[3]->text(), QString("03/03/2003"));
    else
        QCOMPARE(f.ALabel[3]->text(), QString());
}

// The same outside change is noticed at two moments, and the title tells them apart: "Modifica"
// when the click finds the file changed, title::kError when the save does.
void FieldEditTest::lineChangedByAnotherProgramIsNotOverwritten_data() {
    QTest::addColumn<bool>("beforeTheSave");
    QTest::addColumn<QString>("title");
    QTest::newRow("before the beginning") << false << "Modifica";
    QTest::newRow("before the save") << true << title::kError;
}

void FieldEditTest::lineChangedByAnotherProgramIsNotOverwritten() {
    QFETCH(bool, beforeTheSave);
    QFETCH(QString, title);
    Harness h;
    const StoreContent content = Fixture();
    Form1& f = ShowRecord(h, content, "Doc.Personali", "Patente");
    // The other program changes field 4 of the very line being edited, while the user changes
    // field 3. Writing the line as it was read would silently undo the "2040".
    const std::string theirs = FileOf(WithValue(content, kPatente, 4, "2040"));
    if (beforeTheSave) BeginEdit(h, 3);
    WriteBytes(h.dataPath(), theirs);
    if (!beforeTheSave)
        BeginEdit(h, 3);
    else
        SaveEdit(h, "15/03/2001");
    QCOMPARE(h.dialogs.last().title, title);
    QVERIFY(h.dialogs.last().text.startsWith("Il file dati è cambiato dopo essere stato letto"));
    QCOMPARE(FileBytes(h.dataPath()), theirs);
    // The refusal ends the modification instead of leaving it open, and the label shows the value
    // read earlier, "01/02/2000", not the text typed.
    QVERIFY(EditingEnded(f));
    QCOMPARE(f.ALabel[3]->text(), QString("01/02/2000"));
}

// A value the file cannot hold is refused without ending the modification: the box and the button
// stay, so the corrected text is saved with no second click on the label and no second
// confirmation.
void FieldEditTest::unstorableValueIsRefusedAndCanBeCorrected() {
    Harness h;
    const StoreContent content = Fixture();
    Form1& f = ShowRecord(h, content, "Doc.Personali", "Patente");
    const std::string before = FileBytes(h.dataPath());
    BeginEdit(h, 3);
    // The text is set on the box directly, not through SaveEdit, which types it key by key.
    f.Addbox->setText("fatto ✓");
    QTest::mouseClick(f.Abut, Qt::LeftButton);
    QCOMPARE(h.dialogs.last().title, QString(title::kInvalidText));
    QCOMPARE(FileBytes(h.dataPath()), before);
    QCOMPARE(f.Abut->text(), QString("Modifica"));
    QVERIFY(!f.Addbox->isHidden());
    SaveEdit(h, "fatto");
    QCOMPARE(FileBytes(h.dataPath()), FileOf(WithValue(content, kPatente, 3, "fatto")));
}

// The reset by itself leaves a modification open, as the "reset" row of
// saveWritesTheLineItBeganWith relies on. Going on to add a record and ticking the check box must
// end it, drop the pending value and leave the box hidden and unticked.
void FieldEditTest::datoEndsAModificationUnsaved() {
    Harness h;
    Form1& f = ShowRecord(h, Fixture(), "Doc.Personali", "Patente");
    const std::string before = FileBytes(h.dataPath());
    BeginEdit(h, 3);
    QTest::mouseClick(f.Rbut, Qt::LeftButton);
    f.Arec->trigger();
    QVERIFY(!f.Check1->isHidden());
    class_steps::ClickCheckBox(f.Check1);
    QVERIFY(EditingEnded(f));
    QVERIFY(f.Check1->isHidden());
    QVERIFY(!f.Check1->isChecked());
    QCOMPARE(FileBytes(h.dataPath()), before);
}

#ifndef _WIN32
// The data file has an attribute the rewritten file would be refused: the
// user is told why, and the file keeps its content and its attribute.
void FieldEditTest::attributeTheNewFileCannotTakeKeepsTheFile() {
    Harness h;
    const StoreContent content = Fixture();
    Form1& f = ShowRecord(h, content, "Doc.Personali", "Patente");
    const std::string before = FileBytes(h.dataPath());
    // GiveAttribute returns the reason it failed, or an empty string on success. Where the
    // attribute cannot be set the test is skipped, since the refusal could not be told from an
    // ordinary save.
    if (const std::string problem = arcavo::testing::GiveAttribute(h.dataPath(), "user.arcavo", "nota");
        !problem.empty())
        QSKIP(problem.c_str());
    BeginEdit(h, 3);
    // Only the save runs under the refusal. The modification is begun outside it, so the error can
    // come from nothing but the rewriting of the file.
    QVERIFY(arcavo::testing::WithAttributeRefused([&] { SaveEdit(h, "15/03/2001"); }));
    QCOMPARE(h.dialogs.last(),
             (Message{QString("Il file dati ha un elenco di accesso (ACL) o altri attributi estesi che il programma "
                              "non pu\u00f2 ridare al file riscritto (manca il permesso). Riprova come un utente che "
                              "pu\u00f2 impostarli, oppure toglili dal file.\r\nNulla \u00e8 stato scritto: il file "
                              "dati \u00e8 rimasto com'era."),
                      QString(title::kError), Icon::Error}));
    QCOMPARE(FileBytes(h.dataPath()), before);
    char value[8] = {};
    // getxattr returns the length of the value, 4 for "nota", and adds no terminator. The array is
    // zeroed and has 8 bytes, so the text is still terminated when it is read as a string below.
    QCOMPARE(::getxattr(h.dataPath().c_str(), "user.arcavo", value, sizeof value), ssize_t(4));
    QCOMPARE(std::string(value), std::string("nota"));
    QCOMPARE(f.ALabel[3]->text(), QString("01/02/2000"));
}
#endif

// Qt Test's main function for this class. The moc output is included after it because a class with
// Q_OBJECT declared in a .cpp file has no header through which it could be compiled.
QTEST_MAIN(FieldEditTest)
#include "test_field_edit.moc"
