// The Italian wording of the system's errors, shared by every message about
// the data file.
#include <QTest>

#include <cerrno>
#include <cstring>

#include "shell/file_messages.h"

class FileMessagesTest : public QObject {
    Q_OBJECT
private slots:
    void everySystemErrorIsWordedInItalian();
    void folderReasonsNameTheFolder_data();
    void folderReasonsNameTheFolder();
};

// Whatever errno a call reports, the user reads Italian: no reason holds the
// system's own (English) text of any error, and unknown ones keep their number.
void FileMessagesTest::everySystemErrorIsWordedInItalian() {
    for (int error = 0; error < 134; ++error) {
        for (const QString& reason : {SystemReason(error), FolderReason(error)}) {
            QVERIFY2(!reason.trimmed().isEmpty(), qPrintable(QString("no wording for %1").arg(error)));
            for (int other = 1; other < 134; ++other) {
                const QString english = QString::fromLocal8Bit(std::strerror(other));
                if (english.startsWith("Unknown error")) continue;
                QVERIFY2(!reason.contains(english), qPrintable(QString("%1: \"%2\"").arg(error).arg(reason)));
            }
        }
    }
    QCOMPARE(SystemReason(ENOSPC), QString("il disco \u00e8 pieno"));
    QCOMPARE(SystemReason(EEXIST), QString("c'\u00e8 gi\u00e0 un file con lo stesso nome"));
#ifdef EHWPOISON  // Linux's own
    QVERIFY(SystemReason(EHWPOISON).contains(QString::number(EHWPOISON)));
#endif
}

void FileMessagesTest::folderReasonsNameTheFolder_data() {
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder gone") << ENOENT << "la cartella non esiste";
    QTest::newRow("not a folder") << ENOTDIR << "il nome scelto non \u00e8 una cartella";
    QTest::newRow("no permission") << EACCES << "non si ha il permesso di scrivere nella cartella";
    QTest::newRow("read-only disk") << EROFS << "la cartella \u00e8 su un disco di sola lettura";
    QTest::newRow("disk full, as for a file") << ENOSPC << "il disco \u00e8 pieno";
}

void FileMessagesTest::folderReasonsNameTheFolder() {
    QFETCH(int, error);
    QFETCH(QString, reason);
    QCOMPARE(FolderReason(error), reason);
}

QTEST_MAIN(FileMessagesTest)
#include "test_file_messages.moc"
