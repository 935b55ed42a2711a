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
inline Form1& StartInClass(Harness& h, const StoreSpec& spec, const QString& className) {
    Form1& f = start_steps::StartConnected(h, spec);
    h.chooseClass(className);
    return f;
}

// The same, then the record chosen in the record list.
inline Form1& ShowRecord(Harness& h, const StoreSpec& spec, const QString& className, const QString& name) {
    Form1& f = StartInClass(h, spec, className);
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
inline StoreSpec WithoutRecord(StoreSpec spec, std::size_t index) {
    spec.records.erase(spec.records.begin() + static_cast<std::ptrdiff_t>(index));
    return spec;
}
inline StoreSpec WithValue(StoreSpec spec, std::size_t record, int field, const QString& value) {
    spec.records[record].values[field] = value;
    return spec;
}

inline std::string FileOf(const StoreSpec& spec) { return JoinLines(StoreLines(spec)); }

}  // namespace entry_steps
