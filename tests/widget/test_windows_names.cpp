// A data file copied from Windows under another letter case (CUSTA.DLA, as
// tools that write 8.3 names leave it) is opened, shown and changed under
// its own name; no second file with the exact name appears beside it.
#include <QComboBox>
#include <QTest>

#include <filesystem>

#include "tests/support/class_steps.h"
#include "tests/support/harness.h"

using class_steps::CreateClass;
using class_steps::LabelsOf;

namespace {

StoreContent Store() {
    StoreContent content;
    content.records.push_back({1, {"Patente", "B", "", "", "", "", "", "", "", ""}});
    return content;
}

// The visible names: the writers' lock file beside the data file is hidden.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        const std::u8string utf8 = item.path().filename().u8string();
        const std::string name(utf8.begin(), utf8.end());
        if (!name.starts_with('.')) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

class WindowsNamesTest : public QObject {
    Q_OBJECT
private slots:
    void dataFileInAnotherCaseIsUsedUnderItsName_data();
    void dataFileInAnotherCaseIsUsedUnderItsName();
};

void WindowsNamesTest::dataFileInAnotherCaseIsUsedUnderItsName_data() {
    QTest::addColumn<QString>("where");  // current, base or sub-folder
    QTest::addColumn<QString>("name");
    QTest::newRow("current folder") << "current"
                                    << "CUSTA.DLA";
    QTest::newRow("base folder") << "base"
                                 << "custa.DLA";
    QTest::newRow("sub-folder") << "sub-folder"
                                << "CUSTA.DLA";
}

void WindowsNamesTest::dataFileInAnotherCaseIsUsedUnderItsName() {
    QFETCH(QString, where);
    QFETCH(QString, name);
    Harness h;
    const std::string folder = where == "current" ? h.current() + "/"
                               : where == "base"  ? h.base()
                                                  : h.base() + "Archivio/";
    std::filesystem::create_directories(folder);
    const std::string path = folder + name.toStdString();
    WriteBytes(path, JoinLines(StoreLines(Store())));

    Form1& f = h.start();
    QVERIFY(!f.Combo1->isVisible());
    h.login("segreto");
    QCOMPARE(f.LogLabel->text(), QString("Connesso"));
    h.chooseClass("Doc.Personali");
    h.chooseRecord("Patente");
    QCOMPARE(f.ALabel[1]->text(), QString("B"));

    CreateClass(h, "Viaggi", LabelsOf("Viaggi"));
    StoreContent expected = Store();
    expected.classes.push_back({"Viaggi", LabelsOf("Viaggi")});
    QCOMPARE(FileBytes(path), JoinLines(StoreLines(expected)));
    QCOMPARE(Names(folder), std::vector<std::string>{name.toStdString()});
}

QTEST_MAIN(WindowsNamesTest)
#include "test_windows_names.moc"
