// What the class tests do as the user would: click the step button and the
// "Classe" box, walk through a whole class creation; and the fixtures they
// share.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "storage/dataformat.h"
#include "storage/filesystem.h"
#include "tests/support/harness.h"

namespace class_steps {

// Clicks a check box on its indicator, where a click always toggles it.
inline void ClickCheckBox(QCheckBox* box) {
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
}

inline void ClickAbut(Harness& h) { QTest::mouseClick(h.form().Abut, Qt::LeftButton); }

// "Aggiungi Classe", then a tick on "Classe".
inline void OpenCreation(Harness& h) {
    h.form().Acla->trigger();
    ClickCheckBox(h.form().Check2);
}

// Types one text of the creation and clicks "AVANTI".
inline void TypeStep(Harness& h, const QString& text) {
    h.form().AddClass->clear();
    Harness::type(h.form().AddClass, text);
    ClickAbut(h);
}

// A whole creation: the offer, "NUOVO", the name and nine labels, "SALVA".
inline void CreateClass(Harness& h, const QString& name, const std::array<QString, 9>& labels) {
    OpenCreation(h);
    ClickAbut(h);
    TypeStep(h, name);
    for (const QString& label : labels) TypeStep(h, label);
    ClickAbut(h);
}

// Nine labels that name their class, so that tests can tell classes apart.
inline std::array<QString, 9> LabelsOf(const QString& name) {
    std::array<QString, 9> labels;
    for (int i = 0; i < 9; ++i) labels[i] = name + " " + QString::number(i);
    return labels;
}

inline StoreContent::UserClass UserClass(const QString& name) { return {name, LabelsOf(name)}; }

// The store as a deletion of user class `classNo` leaves it: the class and its
// records gone, the classes above it one number down.
inline StoreContent WithoutClass(StoreContent content, int classNo) {
    content.classes.erase(content.classes.begin() + (classNo - arcavo::kBuiltinClasses));
    std::erase_if(content.records, [&](const StoreContent::Record& r) { return r.classNo == classNo; });
    for (auto& record : content.records)
        if (record.classNo > classNo) --record.classNo;
    return content;
}

// A store's lines with a damaged line right after the header, among the class lines.
inline std::vector<std::string> WithDamagedLineAfterHeader(std::vector<std::string> lines) {
    lines.insert(lines.begin() + 1, "danneggiata");
    return lines;
}

// The labels part of a template, as the catalogue keeps it.
inline std::string LabelsPart(const std::array<QString, 9>& labels) {
    std::string text;
    for (const QString& label : labels) text += Bytes(label) + arcavo::RS;
    return text + std::string(arcavo::kFreeLabel);
}

inline QStringList Entries(const QComboBox* box) {
    QStringList entries;
    for (int i = 0; i < box->count(); ++i) entries << box->itemText(i);
    return entries;
}

// Another program appending a line to the data file just as a rewrite
// starts: the rewrite must notice it and keep the other program's line.
class ChangedMeanwhile final : public arcavo::FileSystem {
public:
    explicit ChangedMeanwhile(std::string path) : path_(std::move(path)) {}
    int stat(const std::string& path, arcavo::FileInfo* st) override {
        if (path == path_ && !changed_) {
            changed_ = true;
            std::FILE* file = std::fopen(path.c_str(), "ab");
            std::fputs("altro\r\n", file);
            std::fclose(file);
        }
        return FileSystem::stat(path, st);
    }

private:
    std::string path_;
    bool changed_ = false;
};

}  // namespace class_steps
