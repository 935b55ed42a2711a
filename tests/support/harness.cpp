/*
 * Drives a real Form1 for widget tests, with no display of message boxes and no real programs
 * launched. A test writes a store as enciphered lines, calls start(), then acts through login, the
 * class and record choosers or typed keys. The window reports back through `dialogs` and
 * `platform`, whose records the test then inspects. start() must come before whatever touches the
 * form, since until then `form_` is null.
 */
#include "tests/support/harness.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "shell/qt_text.h"
#include "storage/cipher.h"
#include "storage/dataformat.h"

// The enum values index these tables, so their order must match the enums'. The text is filled in
// by one arg() call, so a "%1" inside a message stays as it is. QTest frees the result with
// delete[], hence qstrdup.
char* toString(const Message& message) {
    static const char* const kIcons[] = {"None", "Information", "Warning", "Error", "Question"};
    static const char* const kButtons[] = {"Ok", "OkCancel", "YesNo"};
    static const char* const kAnswers[] = {"Ok", "Cancel", "Yes", "No"};
    const QString shown = QString("{\"%1\", \"%2\", %3, %4, default %5}")
                              .arg(message.text, message.title, kIcons[int(message.icon)],
                                   kButtons[int(message.buttons)], kAnswers[int(message.defaultAnswer)]);
    return qstrdup(shown.toUtf8().constData());
}

Answer ScriptedDialogs::show(const Message& message) {
    shown.push_back(message);
    if (answers.empty()) return message.defaultAnswer;
    const Answer next = answers.front();
    answers.pop_front();
    return next;
}

// The reference points into `shown`, so a later show() or restart() may leave it dangling.
const Message& ScriptedDialogs::last() const {
    static const Message none{"<no message box was shown>", "", Icon::None, Buttons::Ok, Answer::Ok};
    return shown.empty() ? none : shown.back();
}

// The attempt is recorded even when it is then reported as failed.
bool RecordingPlatform::startDetached(const QString& program, const QStringList& arguments) {
    started.push_back({program, arguments});
    return programsThatStart.contains(program);
}

QString RecordingPlatform::findProgram(const QString& name) {
    return programsOnPath.contains(name) ? "/usr/bin/" + name : QString();
}

std::string Bytes(const QString& text) {
    const auto bytes = ToCp1252(text);
    if (!bytes) qFatal("test text is not Windows-1252");
    return *bytes;
}

std::vector<std::string> StoreLines(const StoreContent& content) {
    std::vector<std::string> lines{arcavo::HeaderLine(Bytes(content.password), arcavo::kCreationTag)};
    for (const auto& userClass : content.classes) {
        std::array<std::string, 9> labels;
        for (int i = 0; i < 9; ++i) labels[i] = Bytes(userClass.labels[i]);
        lines.push_back(arcavo::ClassLine(Bytes(userClass.name), labels));
    }
    for (const auto& record : content.records) {
        arcavo::Fields fields;
        // Unused fields are enciphered as empty texts, so each record line is built from ten
        // fields.
        for (int i = 0; i < 10; ++i) fields[i] = arcavo::Cifra(Bytes(record.values[i]));
        lines.push_back(arcavo::RecordLine(record.classNo, fields));
    }
    return lines;
}

Harness::Harness(const BuildVariant& variant) : build(variant) {}
// Only a pointer is kept: the first harness must outlive this one.
Harness::Harness(SameFoldersAs shared, const BuildVariant& variant) : build(variant), shared_(&shared.first) {}
Harness::~Harness() = default;

std::string Harness::current() const { return shared_ ? shared_->current() : currentDir_.path(); }
std::string Harness::base() const { return shared_ ? shared_->base() : baseDir_.path() + "/"; }

void Harness::writeStore(const StoreContent& content) { WriteBytes(dataPath(), JoinLines(StoreLines(content))); }

Form1& Harness::start() {
    form_ = std::make_unique<Form1>(build, dialogs, platform, Places{current(), base()});
    form_->Start();
    return *form_;
}

Form1& Harness::restart() {
    // The old window goes first, because start() alone would build the new one before destroying
    // it. What `platform` recorded is kept.
    form_.reset();
    dialogs.shown.clear();
    dialogs.answers.clear();
    return start();
}

void Harness::login(const QString& password) {
    form_->LogBox->setText(password);
    QTest::mouseClick(form_->Pbut, Qt::LeftButton);
}

namespace {
void Choose(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    if (index < 0) qFatal("no entry %s to choose", qPrintable(text));
    box->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt keeps for a user's choice.
    emit box->activated(index);
}
}  // namespace

void Harness::chooseClass(const QString& name) { Choose(form_->Cbox1, name); }
void Harness::chooseRecord(const QString& name) { Choose(form_->Cbox2, name); }

void Harness::type(QWidget* box, const QString& text) {
    for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
}
