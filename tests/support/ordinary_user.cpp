#include "tests/support/ordinary_user.h"

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace ordinary_user {

namespace {

constexpr const char* kUser = "nobody";
constexpr const char* kGroup = "nogroup";
constexpr int kChildTimeoutMs = 120'000;
// Set for the child: one that is still the superuser must not start another.
constexpr const char* kChildMark = "ARCAVO_ROW_AS_ORDINARY_USER";

// A folder that belongs to nobody, with a copy of this test program in it:
// the build folder may lie where nobody cannot go (under /root, for one).
// It is made under /tmp, which everyone can reach, whatever TMPDIR says.
class ChildFolder {
public:
    ChildFolder() {
        char name[] = "/tmp/arcavo-nobody-XXXXXX";
        if (!::mkdtemp(name)) {
            problem_ = "no folder for the child under /tmp";
            return;
        }
        folder_ = name;
        const passwd* user = ::getpwnam(kUser);
        const group* users = ::getgrnam(kGroup);
        if (!user || !users) {
            problem_ = std::string("this system has no user ") + kUser + " or no group " + kGroup;
            return;
        }
        std::error_code error;
        fs::copy_file("/proc/self/exe", program(), error);
        if (!error)
            fs::permissions(program(),
                            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec,
                            error);
        if (error) {
            problem_ = "the test program could not be copied for the child: " + error.message();
            return;
        }
        if (::chown(folder_.c_str(), user->pw_uid, users->gr_gid) != 0)
            problem_ = "the child's folder cannot be given away";
    }
    ~ChildFolder() {
        std::error_code ignored;
        if (!folder_.empty()) fs::remove_all(folder_, ignored);
    }
    const std::string& folder() const { return folder_; }
    std::string program() const { return folder_ + "/program"; }
    const std::string& problem() const { return problem_; }

private:
    std::string folder_;
    std::string problem_;
};

// Runs the current row in the child and reports its outcome as this row's.
void RunRowInChild() {
    static const ChildFolder child;
    QVERIFY2(child.problem().empty(), child.problem().c_str());

    const QString function = QTest::currentTestFunction();
    const QString tag = QTest::currentDataTag() ? QTest::currentDataTag() : "";
    const QString folder = QString::fromStdString(child.folder());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "TMPDIR", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
        environment.insert(name, folder);
    environment.insert(kChildMark, "1");
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("setpriv",
                  {QString("--reuid=") + kUser, QString("--regid=") + kGroup, "--clear-groups", "--",
                   QString::fromStdString(child.program()), tag.isEmpty() ? function : function + ":" + tag});
    QVERIFY2(process.waitForStarted(), qPrintable("setpriv (util-linux) does not start: " + process.errorString()));
    if (!process.waitForFinished(kChildTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        QFAIL(qPrintable("the row did not end as " + QString(kUser) + " within its time:\n" + process.readAll()));
    }
    const QString output = QString::fromLocal8Bit(process.readAll());
    // The row must have run there and passed: a child that skipped it, or
    // ran no row of that name, proves nothing.
    const QString passed = "::" + function + "(" + tag + ")";
    bool ran = false;
    for (const QString& line : output.split('\n'))
        if (line.startsWith("PASS   : ") && line.trimmed().endsWith(passed)) ran = true;
    const bool ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 && ran;
    QVERIFY2(ok, qPrintable("as " + QString(kUser) + " the row did not pass:\n" + output));
}

}  // namespace

bool RanAsOrdinaryUser() {
    if (::geteuid() != 0) return false;
    if (qEnvironmentVariableIsSet(kChildMark)) {
        QTest::qFail("the child meant to run as an ordinary user is still the superuser", __FILE__, __LINE__);
        return true;
    }
    RunRowInChild();
    return true;
}

}  // namespace ordinary_user
