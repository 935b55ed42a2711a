// arcavo-cli's show beside the real window on the same store: the card's
// rows are the window's card labels, top to bottom and left to right, with
// the same texts; the grid pairs the same labels with the same values.
#include <QLabel>

#include "storage/builtin_classes.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/entry_steps.h"
#include "tests/support/harness.h"

namespace {

// The password is the fixture's, so the line that CliLines sends on standard input opens this
// store too. One record goes to each layout: class 0 for the card, class 1 for the grid. The
// accented letter and the empty seventh value of Patente are there to test encoding and blank
// cells.
StoreContent WindowStore() {
    StoreContent content;
    content.password = QString::fromStdString(cli_fixture::kPassword);
    content.records = {{0,
                        {"Visa", "Banca Uno", "4111 1111", "Mario Rossi", "12/27", "800 123", "Pin", "1234", "Free",
                         "note \u00e8"}},
                       {1, {"Patente", "U1234", "Motorizzazione", "01/02/2000", "2030", "a", "", "c", "d", "libera"}}};
    return content;
}

// Passes --show-pin so that the output holds the PIN that the card test makes visible in the
// window.
QStringList CliLines(const Harness& h, const QString& className, const QString& name) {
    const cli_fixture::Run run = cli_fixture::RunCli({"show", "--password-stdin", "--show-pin",
                                                      QString::fromStdString(h.dataPath()), className, name},
                                                     cli_fixture::PasswordLine());
    return QString::fromUtf8(run.out).split('\n');
}

}  // namespace

class CliWindowTest : public QObject {
    Q_OBJECT
private slots:
    void cardRowsAreTheWindowsCard();
    void gridIsTheWindowsGrid();
};

void CliWindowTest::cardRowsAreTheWindowsCard() {
    Harness h;
    Form1& f = entry_steps::ShowRecord(h, WindowStore(), "Carte Credito", "Visa");
    f.CLabel[arcavo::kCardPinField]->setVisible(true);  // as a click on "Pin" shows it
    const QStringList lines = CliLines(h, "Carte Credito", "Visa");
    int previousTop = -1;
    int row = 0;
    // The first entry of a row must be a real field, since it is used as an index before negative
    // entries are skipped.
    for (const auto& fields : arcavo::kCardRows) {
        const int top = TwipTop(f.CLabel[fields[0]]);
        QVERIFY2(top > previousTop, "the rows go down the card");
        previousTop = top;
        QString line = "| ";
        int previousLeft = -1;
        for (const int n : fields) {
            if (n < 0) continue;
            QCOMPARE(TwipTop(f.CLabel[n]), top);
            QVERIFY2(TwipLeft(f.CLabel[n]) > previousLeft, "a row goes from left to right");
            previousLeft = TwipLeft(f.CLabel[n]);
            QVERIFY(f.CLabel[n]->isVisible());
            const QString text = f.CLabel[n]->text();
            const bool button = n == arcavo::kCardPinButtonField || n == arcavo::kCardFreeButtonField;
            // The prefix is two characters long, so a longer line already holds a text and needs
            // the three-space gap: "A" and a button "B" give "| A   [B]".
            if (line.size() > 2) line += "   ";
            line += button ? "[" + text + "]" : text;
        }
        // The whole line must match, spacing included.
        QVERIFY2(lines.contains(line), qPrintable(line + " not in\n" + lines.join('\n')));
        ++row;
    }
    // Fails if the table of rows gains or loses one, which the loop alone would not notice.
    QCOMPARE(row, 5);
}

void CliWindowTest::gridIsTheWindowsGrid() {
    Harness h;
    Form1& f = entry_steps::ShowRecord(h, WindowStore(), "Doc.Personali", "Patente");
    const QStringList lines = CliLines(h, "Doc.Personali", "Patente");
    for (int n = 0; n < 10; ++n) {
        const QString label = f.BLabel[n]->text();
        const QString value = f.ALabel[n]->text();
        // Cutting off the two-space indent and the label must leave exactly the value. A longer
        // label with the same beginning is thus rejected: for label "A" and value "x", the line "
        // A B  x" leaves "B  x". An empty value matches a line with nothing but blanks after the
        // label.
        const bool found = std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
            return line.startsWith("  " + label + " ") && line.trimmed().endsWith(value) &&
                   line.mid(2 + label.size()).trimmed() == value;
        });
        QVERIFY2(found, qPrintable(label + " / " + value + " not in\n" + lines.join('\n')));
    }
}

// The window's labels are widgets, which need a QApplication, so the guiless main would not do
// here.
QTEST_MAIN(CliWindowTest)
#include "test_cli_window.moc"
