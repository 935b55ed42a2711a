// "Come fare..." starts a viewer on the help file of the build; "Informazioni"
// shows the disclaimer.
#include <QAction>
#include <QTest>

#include "tests/support/harness.h"

class HelpTest : public QObject {
    Q_OBJECT
private slots:
    void helpStartsTheFirstViewerThatStarts_data();
    void helpStartsTheFirstViewerThatStarts();
    void helpWithoutAViewerSaysSo_data();
    void helpWithoutAViewerSaysSo();
    void disclaimerShowsItsBlanks();
};

void HelpTest::helpStartsTheFirstViewerThatStarts_data() {
    QTest::addColumn<bool>("second");
    QTest::addColumn<QStringList>("onPath");
    QTest::addColumn<QStringList>("thatStart");
    QTest::addColumn<QStringList>("tried");  // programs started, in order, by one click
    QTest::addColumn<QString>("helpFile");
    const QString winhlp = "/usr/bin/winhlp32";
    const QString opener = "/usr/bin/xdg-open";
    QTest::newRow("WinHelp viewer, Arcavo6") << false << QStringList{"winhlp32", "xdg-open"}
                                             << QStringList{winhlp, opener} << QStringList{winhlp}
                                             << "/ARCAVOHELP.hlp";
    QTest::newRow("WinHelp viewer, Arcavo5") << true << QStringList{"winhlp32"} << QStringList{winhlp}
                                             << QStringList{winhlp} << "/Arcavo2k2.hlp";
    QTest::newRow("desktop opener, Arcavo6") << false << QStringList{"xdg-open"} << QStringList{opener}
                                             << QStringList{opener} << "/ARCAVOHELP.hlp";
    QTest::newRow("desktop opener, Arcavo5") << true << QStringList{"xdg-open"} << QStringList{opener}
                                             << QStringList{opener} << "/Arcavo2k2.hlp";
    QTest::newRow("WinHelp viewer fails to start") << false << QStringList{"winhlp32", "xdg-open"}
                                                   << QStringList{opener} << QStringList{winhlp, opener}
                                                   << "/ARCAVOHELP.hlp";
}

void HelpTest::helpStartsTheFirstViewerThatStarts() {
    QFETCH(bool, second);
    QFETCH(QStringList, onPath);
    QFETCH(QStringList, thatStart);
    QFETCH(QStringList, tried);
    QFETCH(QString, helpFile);
    Harness h(second ? SecondBuild() : MainBuild());
    h.platform.programsOnPath = onPath;
    h.platform.programsThatStart = thatStart;
    Form1& f = h.start();
    const std::size_t boxesBefore = h.dialogs.shown.size();

    // Each click starts a viewer anew.
    for (int click = 1; click <= 2; ++click) {
        f.Istruzioni->trigger();
        QCOMPARE(h.platform.started.size(), std::size_t(click * tried.size()));
    }
    const QStringList argument{QString::fromStdString(h.current()) + helpFile};
    for (std::size_t i = 0; i < h.platform.started.size(); ++i) {
        QCOMPARE(h.platform.started[i].program, tried[qsizetype(i % tried.size())]);
        QCOMPARE(h.platform.started[i].arguments, argument);
    }
    QCOMPARE(h.dialogs.shown.size(), boxesBefore);
}

void HelpTest::helpWithoutAViewerSaysSo_data() {
    QTest::addColumn<QStringList>("onPath");
    QTest::newRow("none on the search path") << QStringList{};
    QTest::newRow("none starts") << QStringList{"winhlp32", "xdg-open"};
}

void HelpTest::helpWithoutAViewerSaysSo() {
    QFETCH(QStringList, onPath);
    Harness h;
    h.writeStore({});
    h.platform.programsOnPath = onPath;
    Form1& f = h.start();
    f.Istruzioni->trigger();
    QCOMPARE(h.platform.started.size(), std::size_t(onPath.size()));
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    QCOMPARE(h.dialogs.last().title, QString("Come fare..."));
    QCOMPARE(h.dialogs.last().icon, Icon::Warning);
    QVERIFY(h.dialogs.last().text.contains("Non \u00e8 stato possibile aprire la guida"));
    QVERIFY(h.dialogs.last().text.contains(QString::fromStdString(h.current()) + "/ARCAVOHELP.hlp"));
    QCOMPARE(h.platform.ended, 0);
}

void HelpTest::disclaimerShowsItsBlanks() {
    Harness h;
    h.writeStore({});
    Form1& f = h.start();
    f.Disclaim->trigger();
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    const Message& box = h.dialogs.last();
    QCOMPARE(box, (Message{QString("       \r\n        \r\n         \r\n        "), QString(), Icon::None, Buttons::Ok,
                           Answer::Ok}));
}

QTEST_MAIN(HelpTest)
#include "test_help.moc"
