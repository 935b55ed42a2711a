// "Come fare..." starts a WinHelp viewer on the build's help file when both
// are there, else shows the program's own guide; "Informazioni" shows the
// disclaimer.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <set>

#include "tests/support/harness.h"

namespace {

// Finds the guide by its type and object name among the top-level windows. Hidden ones are listed
// as well, so a guide that was closed still counts, which lets a test check that it is reused and
// not built again.
QList<QTextBrowser*> GuideWindows() {
    QList<QTextBrowser*> guides;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* guide = qobject_cast<QTextBrowser*>(window); guide && guide->objectName() == "Guida") guides << guide;
    return guides;
}

// The anchors the guide's links lead to, the links, and the pictures that
// do not load.
struct GuideContent {
    std::set<QString> anchors;
    std::set<QString> links;
    QStringList missingPictures;
};

// Walks every fragment of text in every block, since anchors, links and pictures are all kept in
// the character format of the fragment that carries them.
GuideContent Read(QTextBrowser& guide) {
    GuideContent content;
    QTextDocument& document = *guide.document();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            for (const QString& name : format.anchorNames()) content.anchors.insert(name);
            // A format counts as an anchor for a named place as well as for a link, so the empty
            // address is tested to keep mere places out of the links.
            if (format.isAnchor() && !format.anchorHref().isEmpty()) content.links.insert(format.anchorHref());
            if (format.isImageFormat()) {
                const QString name = format.toImageFormat().name();
                // Asks the document itself for the picture, the way it does when drawing, so a
                // name relative to the guide's own address is found. A null result means that
                // nothing could be loaded.
                if (document.resource(QTextDocument::ImageResource, QUrl(name)).isNull())
                    content.missingPictures << name;
            }
        }
    }
    return content;
}

}  // namespace

class HelpTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void helpStartsAViewerOnTheHelpFile_data();
    void helpStartsAViewerOnTheHelpFile();
    void guideWithoutViewerOrHelpFile_data();
    void guideWithoutViewerOrHelpFile();
    void guideLinksLeadInsideIt();
    void disclaimerShowsItsBlanks();
};

// Qt Test calls this after each test and each data row, when the Harness local to the test is
// already destroyed. A guide that outlived its window would be found by the next test's
// GuideWindows() and spoil its count.
void HelpTest::cleanup() { QCOMPARE(GuideWindows().size(), 0); }

// onPath says which programs are found and thatStart which of those really start; tried is the
// order in which one click must start them. A viewer that is found but fails is therefore in tried
// and not in thatStart, as in the fourth row, where winhlp32 fails and Wine follows.
void HelpTest::helpStartsAViewerOnTheHelpFile_data() {
    QTest::addColumn<bool>("second");
    QTest::addColumn<QString>("fileOnDisk");  // the help file as it lies in the current folder
    QTest::addColumn<QStringList>("onPath");
    QTest::addColumn<QStringList>("thatStart");
    QTest::addColumn<QStringList>("tried");  // programs started, in order, by one click
    QTest::addColumn<bool>("throughWine");   // the last one started is Wine
    const QString winhlp = "/usr/bin/winhlp32";
    const QString wine = "/usr/bin/wine";
    // With both programs available the native viewer comes first, and Wine is not tried once it
    // has started.
    QTest::newRow("WinHelp viewer, Arcavo6") << false << "ARCAVOHELP.hlp" << QStringList{"winhlp32", "wine"}
                                             << QStringList{winhlp, wine} << QStringList{winhlp} << false;
    QTest::newRow("WinHelp viewer, Arcavo5")
        << true << "Arcavo2k2.hlp" << QStringList{"winhlp32"} << QStringList{winhlp} << QStringList{winhlp} << false;
    QTest::newRow("Wine's viewer") << false << "ARCAVOHELP.hlp" << QStringList{"wine"} << QStringList{wine}
                                   << QStringList{wine} << true;
    QTest::newRow("WinHelp viewer fails, Wine's starts") << true << "Arcavo2k2.hlp" << QStringList{"winhlp32", "wine"}
                                                         << QStringList{wine} << QStringList{winhlp, wine} << true;
    // The file's name differs from the expected one only in upper and lower case. It must still be
    // found on a file system that tells them apart, and be handed over spelled as it is on disk.
    QTest::newRow("help file in other letters")
        << false << "arcavohelp.HLP" << QStringList{"winhlp32"} << QStringList{winhlp} << QStringList{winhlp} << false;
    QTest::newRow("help file in capitals, Arcavo5")
        << true << "ARCAVO2K2.HLP" << QStringList{"wine"} << QStringList{wine} << QStringList{wine} << true;
}

void HelpTest::helpStartsAViewerOnTheHelpFile() {
    QFETCH(bool, second);
    QFETCH(QString, fileOnDisk);
    QFETCH(QStringList, onPath);
    QFETCH(QStringList, thatStart);
    QFETCH(QStringList, tried);
    QFETCH(bool, throughWine);
    Harness h(second ? SecondBuild() : MainBuild());
    WriteBytes(h.current() + "/" + fileOnDisk.toStdString(), "help");
    h.platform.programsOnPath = onPath;
    h.platform.programsThatStart = thatStart;
    Form1& f = h.start();
    // No store is written in this test, so boxes are counted from after the start instead of
    // expecting none at all.
    const std::size_t boxesBefore = h.dialogs.shown.size();

    // Each click starts a viewer anew.
    for (int click = 1; click <= 2; ++click) {
        f.Istruzioni->trigger();
        // The list of started programs keeps growing: with two programs tried it holds 2 entries
        // after the first click and 4 after the second.
        QCOMPARE(h.platform.started.size(), std::size_t(click * tried.size()));
    }
    const QString helpFile = QString::fromStdString(h.current()) + "/" + fileOnDisk;
    // Wine maps drive Z: to the root folder, so "/tmp/a/ARCAVOHELP.hlp" becomes
    // "Z:\tmp\a\ARCAVOHELP.hlp". The copy is needed because replace() changes the string it is
    // called on, and helpFile is still compared below.
    const QString winePath = "Z:" + QString(helpFile).replace('/', '\\');
    for (std::size_t i = 0; i < h.platform.started.size(); ++i) {
        const auto& started = h.platform.started[i];
        // The remainder repeats the expected order for each click: with two programs tried,
        // entries 2 and 3 are checked against tried[0] and tried[1] again.
        QCOMPARE(started.program, tried[qsizetype(i % tried.size())]);
        if (started.program.endsWith("/wine"))
            QCOMPARE(started.arguments, (QStringList{"winhlp32", winePath}));
        else
            QCOMPARE(started.arguments, QStringList{helpFile});
    }
    QCOMPARE(h.platform.started.back().program.endsWith("/wine"), throughWine);
    QCOMPARE(h.dialogs.shown.size(), boxesBefore);
    QVERIFY(GuideWindows().isEmpty());
}

// Here tried is the number of programs one click starts before the guide opens. It is 0 when a
// viewer or the help file is missing, and 2 when both viewers are found but neither starts.
void HelpTest::guideWithoutViewerOrHelpFile_data() {
    QTest::addColumn<QString>("fileOnDisk");  // empty: none; a folder name ends with "/"
    QTest::addColumn<QStringList>("onPath");
    QTest::addColumn<int>("tried");
    QTest::newRow("neither") << "" << QStringList{} << 0;
    QTest::newRow("a viewer, no help file") << "" << QStringList{"winhlp32", "wine"} << 0;
    QTest::newRow("the other build's help file") << "Arcavo2k2.hlp" << QStringList{"winhlp32"} << 0;
    // A folder with the right name must not pass for the help file, so finding the name is not
    // enough to start a viewer.
    QTest::newRow("a folder named like the help file") << "ARCAVOHELP.hlp/" << QStringList{"winhlp32"} << 0;
    QTest::newRow("a help file, no viewer") << "ARCAVOHELP.hlp" << QStringList{} << 0;
    QTest::newRow("a help file, no viewer starts") << "ARCAVOHELP.hlp" << QStringList{"winhlp32", "wine"} << 2;
}

void HelpTest::guideWithoutViewerOrHelpFile() {
    QFETCH(QString, fileOnDisk);
    QFETCH(QStringList, onPath);
    QFETCH(int, tried);
    Harness h;
    h.writeStore({});
    if (fileOnDisk.endsWith('/'))
        QVERIFY(QDir().mkpath(QString::fromStdString(h.current()) + "/" + fileOnDisk));
    else if (!fileOnDisk.isEmpty())
        WriteBytes(h.current() + "/" + fileOnDisk.toStdString(), "help");
    h.platform.programsOnPath = onPath;
    Form1& f = h.start();
    f.Istruzioni->trigger();
    QCOMPARE(h.platform.started.size(), std::size_t(tried));
    QCOMPARE(h.dialogs.shown.size(), std::size_t(0));

    const QList<QTextBrowser*> guides = GuideWindows();
    // Exactly one window, visible and top-level: the guide opens in place of the viewer and
    // without any message box.
    QCOMPARE(guides.size(), 1);
    QTextBrowser* guide = guides.front();
    QVERIFY(guide->isVisible());
    QVERIFY(guide->isWindow());
    QVERIFY(guide->windowTitle().contains("Guida"));
    const QString text = guide->toPlainText();
    for (const char* part : {"Il primo avvio", "Blocco", "Carte Credito", "Doc.Personali", "Fotografie",
                             "Aggiungi Record", "Cancella Record", "Aggiungi Classe", "Cambia password",
                             "Mare 2019.jpg", "non \u00e8 crittografato", "Usare solo la tastiera"})
        QVERIFY2(text.contains(QString(part)), part);
    // Beside the main window, not over it.
    QVERIFY(guide->frameGeometry().left() >= f.frameGeometry().right());

    // A second click shows the same window again, even after it was closed.
    guide->close();
    // close() only hides a widget that is not set to delete itself, so the pointer stays good and
    // the next click can show the same window.
    QVERIFY(!guide->isVisible());
    f.Istruzioni->trigger();
    // The lists hold pointers, so equality means the very same window and not just one window
    // again.
    QCOMPARE(GuideWindows(), guides);
    QVERIFY(guide->isVisible());
    f.Istruzioni->trigger();
    QCOMPARE(GuideWindows(), guides);
    // Three clicks were made, and each one tries the viewers afresh even though the guide already
    // exists: with 2 tried, 6 starts in all.
    QCOMPARE(h.platform.started.size(), std::size_t(3 * tried));
    QCOMPARE(h.dialogs.shown.size(), std::size_t(0));
}

// Every link of the guide leads to a place inside it, and every picture in
// it loads: no browser and no network are needed.
void HelpTest::guideLinksLeadInsideIt() {
    Harness h;
    h.writeStore({});
    Form1& f = h.start();
    f.Istruzioni->trigger();
    QCOMPARE(GuideWindows().size(), 1);
    QTextBrowser& guide = *GuideWindows().front();
    const GuideContent content = Read(guide);
    // Guards the loop below, which would pass without checking anything if no links were read. The
    // links are a set, so these are at least 12 different ones.
    QVERIFY(content.links.size() >= 12);
    for (const QString& link : content.links) {
        QVERIFY2(link.startsWith('#'), qPrintable(link));
        // Anchor names carry no "#", so it is cut off before the look-up: "#immagini" is searched
        // for as "immagini".
        QVERIFY2(content.anchors.count(link.mid(1)), qPrintable(link));
    }
    QVERIFY2(content.missingPictures.isEmpty(), qPrintable(content.missingPictures.join(", ")));
    // Without this, a guide with no pictures at all would pass the check for missing ones.
    QVERIFY(guide.toHtml().contains("arcavo-card.png"));

    // Following a link, as a click does, stays in the guide's own document.
    guide.setSource(guide.source().resolved(QUrl("#immagini")));
    // Only the part after "#" is added to the guide's address, and the text checked next shows
    // that the document is still loaded.
    QCOMPARE(guide.source(), QUrl("qrc:/guida/guida.html#immagini"));
    QVERIFY(guide.toPlainText().contains("Il primo avvio"));
}

// The message is compared in full, so the number of spaces on each line counts, as do the empty
// title and the absence of an icon.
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
