// Writes the command line tests' store, with its pictures, into a folder:
// the same files for arcavo-cli here and arcavo-cli.exe under Wine.
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <iostream>

#include "tests/cli/cli_fixture.h"

namespace {

bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: cli_fixture_store FOLDER\n";
        return 2;
    }
    using namespace cli_fixture;
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const bool written = Write(folder.filePath("Custa.dla"), Joined(StoreLines())) &&
                         Write(folder.filePath(Text(Records()[0].values[0]) + ".bmp"), CardPicture()) &&
                         Write(folder.filePath(Text(Records()[2].values[0]) + ".jpg"), PhotoPicture());
    if (!written) std::cerr << "cli_fixture_store: cannot write into " << argv[1] << "\n";
    return written ? 0 : 1;
}
