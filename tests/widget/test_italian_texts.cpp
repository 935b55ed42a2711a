// Qt's own texts read Italian on a machine whose locale is not Italian: the
// buttons of the program's real message boxes and the menu of its text boxes.
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>

#include "shell/seams.h"
#include "shell/translations.h"
#include "tests/support/harness.h"

Q_DECLARE_METATYPE(Buttons)
Q_DECLARE_METATYPE(Answer)

class ItalianTextsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void messageBoxButtons_data();
    void messageBoxButtons();
    void textBoxMenu();
};

namespace {
// A button's text as the user reads it: no mnemonic mark.
QString Shown(QString text) { return text.remove('&'); }
}  // namespace

void ItalianTextsTest::initTestCase() {
    QCOMPARE(QLocale::system().language(), QLocale::C);  // the case to prove
    QVERIFY2(UseItalianQtTexts(), "Qt's Italian catalogue (qt6-translations-l10n) is not installed");
}

void ItalianTextsTest::messageBoxButtons_data() {
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<QStringList>("texts");  // in the order of the answers below
    QTest::addColumn<Answer>("pressed");
    QTest::newRow("OK") << Buttons::Ok << QStringList{"OK"} << Answer::Ok;
    QTest::newRow("OK, Annulla") << Buttons::OkCancel << QStringList{"OK", "Annulla"} << Answer::Cancel;
    QTest::newRow("Sì, No") << Buttons::YesNo << QStringList{"Sì", "No"} << Answer::Yes;
}

// The box the window shows, built by the program's own box builder, read
// while it is open; the button pressed by its text comes back as the answer.
void ItalianTextsTest::messageBoxButtons() {
    QFETCH(Buttons, buttons);
    QFETCH(QStringList, texts);
    QFETCH(Answer, pressed);
    const QList<QMessageBox::StandardButton> standard = {QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::Yes,
                                                         QMessageBox::No};
    QStringList seen;
    QStringList mnemonics;
    QString toPress;
    switch (pressed) {
    case Answer::Cancel: toPress = "Annulla"; break;
    case Answer::Yes: toPress = "Sì"; break;
    default: toPress = "OK"; break;
    }
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        QAbstractButton* byText = nullptr;
        for (const auto which : standard)
            if (QAbstractButton* button = box->button(which)) {
                seen << Shown(button->text());
                mnemonics << QKeySequence::mnemonic(button->text()).toString();
                if (Shown(button->text()) == toPress) byText = button;
            }
        if (byText)
            byText->click();
        else
            box->reject();
    });
    DesktopDialogs dialogs;
    const Answer answer = dialogs.show({"Cancellare il record?", "Cancella Record", Icon::Warning, buttons,
                                        buttons == Buttons::YesNo ? Answer::No : Answer::Ok});
    QCOMPARE(seen, texts);
    QCOMPARE(answer, pressed);
    // The guide tells Alt+S and Alt+N for "Sì" and "No".
    if (buttons == Buttons::YesNo) QCOMPARE(mnemonics, QStringList({"Alt+S", "Alt+N"}));
}

// The menu of the program's own text box, as a right click opens it.
void ItalianTextsTest::textBoxMenu() {
    Harness h;
    Form1& form = h.start();
    std::unique_ptr<QMenu> menu(form.Addbox->createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator()) texts << Shown(action->text().section('\t', 0, 0));
    QCOMPARE(texts, QStringList({"Annulla", "Rifai", "Taglia", "Copia", "Incolla", "Elimina", "Seleziona tutto"}));
}

int main(int argc, char* argv[]) {
    // A machine with no Italian locale: what most servers and fresh systems say.
    qputenv("LANG", "C");
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    qunsetenv("LANGUAGE");
    QApplication app(argc, argv);
    ItalianTextsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_italian_texts.moc"
