// What the record-changing tests do as the user would: connect and show a
// record, walk through a record entry, and name the lines they expect.
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstddef>
#include <string>

#include "tests/support/class_steps.h"
#include "tests/support/harness.h"
#include "tests/support/start_steps.h"

namespace entry_steps {

// Writes the store, starts the window, connects and chooses the class.
inline Form1& StartInClass(Harness& h, const StoreContent& content, const QString& className) {
    Form1& f = start_steps::StartConnected(h, content);
    h.chooseClass(className);
    return f;
}

// The same, then the record chosen in the record list.
inline Form1& ShowRecord(Harness& h, const StoreContent& content, const QString& className, const QString& name) {
    Form1& f = StartInClass(h, content, className);
    h.chooseRecord(name);
    return f;
}

// "Aggiungi Record", a tick on "Dato", then "NUOVO".
inline void StartEntry(Harness& h) {
    h.form().Arec->trigger();
    class_steps::ClickCheckBox(h.form().Check1);
    QTest::mouseClick(h.form().Abut, Qt::LeftButton);
}

// Types one value into the emptied text box and clicks the step button.
inline void TypeStep(Harness& h, const QString& value) {
    h.form().Addbox->clear();
    Harness::type(h.form().Addbox, value);
    QTest::mouseClick(h.form().Abut, Qt::LeftButton);
}

// The store less its record at `index`, or with one value of a record changed.
inline StoreContent WithoutRecord(StoreContent content, std::size_t index) {
    content.records.erase(content.records.begin() + static_cast<std::ptrdiff_t>(index));
    return content;
}
inline StoreContent WithValue(StoreContent content, std::size_t record, int field, const QString& value) {
    content.records[record].values[field] = value;
    return content;
}

inline std::string FileOf(const StoreContent& content) { return JoinLines(StoreLines(content)); }

}  // namespace entry_steps
