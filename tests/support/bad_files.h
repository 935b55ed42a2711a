// The damaged and odd data files of the bad-files test, as bytes, for every
// test that must meet them: the window's and the command line's.
#pragma once

#include <QStringList>

#include <array>
#include <string>
#include <string_view>

#include "storage/cipher.h"
#include "storage/dataformat.h"
#include "tests/support/class_steps.h"
#include "tests/support/harness.h"
#include "tests/support/user_actions.h"

namespace bad_files {

using namespace user_actions;

const QStringList kBuiltins = {"Carte Credito", "Doc.Personali", "Fotografie"};
const QStringList kAllClasses = kBuiltins + QStringList{"Banca", "Casa"};

const std::array<QString, 10> kVisa = {"Visa",    "Banca Uno", "4111 1111", "Mario Rossi", "12/27",
                                       "800 123", "Pin",       "1234",      "Free",        "note"};
const std::array<QString, 10> kPatente = {"Patente", "U1234", "Motorizzazione", "01/02/2000", "2030", "a", "b",
                                          "c",       "d",     "libera"};
const std::array<QString, 10> kPassaporto = {"Passaporto", "YA555", "Questura", "03/03/2003", "2033",
                                             "",           "",      "",         "",           "scade"};
const std::array<QString, 10> kConto = {"Conto", "IT60X", "Centro"};
const std::array<QString, 10> kMutuo = {"Mutuo", "Banca Due", "2040"};

// Two user classes with a record each, among records of the built-in ones.
inline StoreContent Sample() {
    StoreContent content;
    content.classes = {class_steps::UserClass("Banca"), class_steps::UserClass("Casa")};
    content.records = {{0, kVisa}, {1, kPatente}, {1, kPassaporto}, {3, kConto}, {4, kMutuo}};
    return content;
}

// The sample's lines, by where each lies in the file.
enum SampleLine {
    kHeaderLine,
    kBancaLine,
    kCasaLine,
    kVisaLine,
    kPatenteLine,
    kPassaportoLine,
    kContoLine,
    kMutuoLine
};
inline const Lines& SampleFile() {
    static const Lines lines = StoreLines(Sample());
    return lines;
}
inline const std::string& LineOf(SampleLine line) { return SampleFile()[line]; }

inline std::string EveryByte() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

inline std::string Without(std::string bytes, std::string_view dropped) {
    std::erase_if(bytes, [&](char c) { return dropped.find(c) != std::string_view::npos; });
    return bytes;
}

// The fields of a record of class 1 whose free text holds bytes the program
// never writes.
inline arcavo::Fields DocumentFields(const QString& name, const std::string& freeText) {
    arcavo::Fields fields = Enciphered({name, "X1", "Comune", "", "", "", "", "", "", ""});
    fields[9] = freeText;
    return fields;
}
inline const QString kOddName = "Strano";
inline const std::string kOddFreeText = Without(EveryByte(), "\r\x1e");  // still ten fields on one line
inline std::string OddRecord(const std::string& freeText) {
    return arcavo::RecordLine(1, DocumentFields(kOddName, freeText));
}

inline const QString kLongName = "Lungo";
// A line many times the reader's 1 MiB buffer. Under the sanitizers, which
// check every byte the program touches, a line over a few buffers already
// takes each path a 50 MB one takes, in a tenth of the time.
#ifdef ARCAVO_SANITIZED
constexpr int kLongLineMegabytes = 3;
#else
constexpr int kLongLineMegabytes = 50;
#endif
inline const QString kLongLineSize = QString("%1 MB").arg(kLongLineMegabytes);
inline arcavo::Fields LongFields() {
    return DocumentFields(kLongName, std::string(std::size_t(kLongLineMegabytes) << 20, 'x'));
}
inline std::string LongRecord() { return arcavo::RecordLine(1, LongFields()); }

// Patente with two fields more than a record line has.
inline std::string OverLongPatente() {
    return LineOf(kPatenteLine) + arcavo::Cifra("oltre") + arcavo::RS + arcavo::Cifra("ancora") + arcavo::RS;
}

// A record-shaped line whose class character lies outside 90..99.
inline std::string OutOfRange(int classNo) { return arcavo::RecordLine(classNo, Enciphered({"Fuori", "campo"})); }

// The line of a record after the deletion of the user class below its own.
inline std::string MovedDown(std::string line) {
    line.front() = static_cast<char>(line.front() - 1);
    return line;
}

// The damaged and odd files, each as the bytes on disk.
enum class Kind {
    EmptyFile,
    HeaderWithoutRs,
    LfOnly,
    LongLine,
    EveryByteInHeader,
    EveryByteInClassLine,
    EveryByteButCrRsInRecord,
    EveryByteInRecordLine,
    OverLongRecordLine,
    ClassLinesAfterRecords,
    ClassCharactersOutOfRange,
    NoReadPermission,
    NoWritePermission,
};

inline std::string BytesOf(Kind kind) {
    Lines lines = SampleFile();
    switch (kind) {
    case Kind::EmptyFile: return {};
    case Kind::HeaderWithoutRs: lines.front() = arcavo::Cifra("segreto"); return JoinLines(lines);
    case Kind::LfOnly: {
        std::string bytes;
        for (const auto& line : lines) bytes += line + "\n";
        return bytes;
    }
    case Kind::LongLine: return JoinLines(lines) + LongRecord() + "\r\n";
    case Kind::EveryByteInHeader: lines.front() += EveryByte(); return JoinLines(lines);
    case Kind::EveryByteInClassLine: lines.insert(lines.begin() + kCasaLine, EveryByte()); return JoinLines(lines);
    case Kind::EveryByteButCrRsInRecord: lines.push_back(OddRecord(kOddFreeText)); return JoinLines(lines);
    case Kind::EveryByteInRecordLine: lines.push_back(OddRecord(EveryByte())); return JoinLines(lines);
    case Kind::OverLongRecordLine: lines[kPatenteLine] = OverLongPatente(); return JoinLines(lines);
    case Kind::ClassLinesAfterRecords:
        lines.erase(lines.begin() + kCasaLine);
        lines.push_back(LineOf(kCasaLine));
        return JoinLines(lines);
    case Kind::ClassCharactersOutOfRange:
        lines.insert(lines.begin() + kPassaportoLine, {OutOfRange(-1), OutOfRange(10)});
        return JoinLines(lines);
    case Kind::NoReadPermission:
    case Kind::NoWritePermission: return JoinLines(lines);
    }
    return {};
}

}  // namespace bad_files
