// Whole user actions on a connected window, each from a window with nothing
// under way, and what each is allowed to do to the data file's lines. The
// tests of damaged files and of two windows on one file run them on files
// and moments where they must either do exactly that or refuse.
#pragma once

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "classes/catalogue.h"
#include "shell/session.h"
#include "storage/cipher.h"
#include "storage/dataformat.h"
#include "tests/support/class_steps.h"
#include "tests/support/entry_steps.h"
#include "tests/support/harness.h"

namespace user_actions {

using Lines = std::vector<std::string>;

// The lines of a file as the program's reader takes them: a CR ends a line
// and an LF right after it belongs to that end; every other byte is kept.
inline Lines ReaderLines(const std::string& bytes) {
    Lines lines;
    std::size_t start = 0;
    // Whole stretches between two CRs are copied at once: a line may be tens
    // of megabytes long.
    for (std::size_t cr; (cr = bytes.find('\r', start)) != std::string::npos;) {
        lines.emplace_back(bytes, start, cr - start);
        start = cr + 1;
        if (start < bytes.size() && bytes[start] == '\n') ++start;
    }
    if (start < bytes.size()) lines.emplace_back(bytes, start);
    return lines;
}

// What a rewrite may make of a file's lines, and of the file's bytes.
using Edit = std::function<Lines(Lines)>;
inline std::string Rewritten(const std::string& bytes, const Edit& edit) { return JoinLines(edit(ReaderLines(bytes))); }

inline Edit ReplaceLine(std::string from, std::string to) {
    return [from, to](Lines lines) {
        std::replace(lines.begin(), lines.end(), from, to);
        return lines;
    };
}
inline Edit EraseLines(std::vector<std::string> gone) {
    return [gone](Lines lines) {
        std::erase_if(lines,
                      [&](const std::string& line) { return std::find(gone.begin(), gone.end(), line) != gone.end(); });
        return lines;
    };
}
inline Edit InsertAfter(std::string anchor, std::string line) {
    return [anchor, line](Lines lines) {
        lines.insert(std::find(lines.begin(), lines.end(), anchor) + 1, line);
        return lines;
    };
}
inline Edit NewHeader(std::string header) {
    return [header](Lines lines) {
        lines.front() = header;
        return lines;
    };
}
// Appending writes no byte of the old content again: only a line end for a
// last line that has none, then the new line.
inline std::string Appended(const std::string& bytes, const std::string& line) {
    const bool ended = bytes.empty() || bytes.back() == '\r' || bytes.ends_with("\r\n");
    return bytes + (ended ? "" : "\r\n") + line + "\r\n";
}

// The fields of a record from plain values, and its line with one value changed.
inline arcavo::Fields Enciphered(const std::array<QString, 10>& values) {
    arcavo::Fields fields;
    for (int i = 0; i < 10; ++i) fields[i] = arcavo::Cifra(Bytes(values[i]));
    return fields;
}
inline std::string WithField(int classNo, arcavo::Fields fields, int field, const QString& value) {
    fields[field] = arcavo::Cifra(Bytes(value));
    return arcavo::RecordLine(classNo, fields);
}
inline std::string ClassLineOf(const QString& name) {
    std::array<std::string, 9> labels;
    const auto typed = class_steps::LabelsOf(name);
    for (int i = 0; i < 9; ++i) labels[i] = Bytes(typed[i]);
    return arcavo::ClassLine(Bytes(name), labels);
}

// The values that the record-saving action types, field by field.
inline std::array<QString, 10> NewRecordValues(const QString& name) {
    return {name, "AB 123", "Comune", "01/01/2020", "2030", "", "", "", "", "nuova"};
}

// A user action, run from a connected window.
using Action = std::function<void(Harness&)>;

inline ClickLabel* ValueLabel(Form1& f, int field) {
    return f.catalogue.ClassNo() == 0 ? f.CLabel[field] : f.ALabel[field];
}

// A click on the value label, answered Yes.
inline void BeginModification(Harness& h, int field) {
    h.dialogs.answer(Answer::Yes);
    QTest::mouseClick(ValueLabel(h.form(), field), Qt::LeftButton);
}

// "Modifica" with `value` in the box, or with the box as the program filled it.
inline void SaveModification(Harness& h, const std::optional<QString>& value) {
    if (value) h.form().Addbox->setText(*value);
    QTest::mouseClick(h.form().Abut, Qt::LeftButton);
}

inline Action Modify(QString className, QString record, int field, std::optional<QString> value) {
    return [=](Harness& h) {
        h.chooseClass(className);
        h.chooseRecord(record);
        BeginModification(h, field);
        if (h.form().Abut->text() == "Modifica") SaveModification(h, value);
    };
}

inline Action Delete(QString className, QString record) {
    return [=](Harness& h) {
        h.chooseClass(className);
        h.chooseRecord(record);
        h.dialogs.answer(Answer::Yes);
        h.form().DRec->trigger();
    };
}

// A whole record of a class shown as a grid, typed and saved.
inline Action Add(QString className, QString name) {
    return [=](Harness& h) {
        h.chooseClass(className);
        entry_steps::StartEntry(h);
        for (const QString& value : NewRecordValues(name)) entry_steps::TypeStep(h, value);
        QTest::mouseClick(h.form().Abut, Qt::LeftButton);
    };
}

inline Action CreateClass(QString name) {
    return [=](Harness& h) { class_steps::CreateClass(h, name, class_steps::LabelsOf(name)); };
}

inline Action DeleteClass(QString name) {
    return [=](Harness& h) {
        h.chooseClass(name);
        h.dialogs.answer(Answer::Ok);
        h.form().Dcla->trigger();
    };
}

inline Action ChangePassword(QString password) {
    return [=](Harness& h) {
        h.dialogs.answer(Answer::Ok);
        h.form().Ckey->trigger();
        if (h.form().session.Connected()) return;  // refused: the session goes on
        h.login(password);
        h.login(password);
    };
}

// True when a box with one OK button, a text and no mere information (as
// "Ripeti Password" is) was shown after the first `before` boxes: how the
// program refuses.
inline bool RefusalShown(const Harness& h, std::size_t before) {
    for (std::size_t i = before; i < h.dialogs.shown.size(); ++i) {
        const Message& box = h.dialogs.shown[i];
        if (box.buttons == Buttons::Ok && box.icon != Icon::Information && !box.text.trimmed().isEmpty()) return true;
    }
    return false;
}

// Checks that what was just done was refused: a refusal after the first
// `boxes` boxes of `h`, and the file at `path` still holding `bytes`. The
// file is compared whole but not printed: it holds enciphered lines.
#define VERIFY_REFUSED_UNCHANGED(h, boxes, path, bytes)                            \
    do {                                                                           \
        QVERIFY2(user_actions::RefusalShown(h, boxes), "refused without a word");  \
        QVERIFY2(FileBytes(path) == (bytes), "a refused action changed the file"); \
    } while (false)

// True when a warning or an error with one OK button was shown after the
// first `before` boxes.
inline bool ErrorShown(const Harness& h, std::size_t before) {
    for (std::size_t i = before; i < h.dialogs.shown.size(); ++i) {
        const Message& box = h.dialogs.shown[i];
        if (box.buttons == Buttons::Ok && (box.icon == Icon::Warning || box.icon == Icon::Error)) return true;
    }
    return false;
}

}  // namespace user_actions
