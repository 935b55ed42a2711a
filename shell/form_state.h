// The window-level variables that live for the whole run. A variable never
// set counts as empty, false or 0.
#pragma once

#include <QString>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "storage/datafile.h"
#include "storage/dataformat.h"

// What a click on Abut does; its caption ("NUOVO", "AVANTI", "SALVA",
// "Modifica") shows the same to the user. StepButton sets both together.
enum class AbutMode { New, Next, Save, Modify };

struct FormState {
    // Where the data file is. Paths are bytes as the file system takes them.
    std::string DataPath;
    std::string BaseDir;

    // Session. Connected holds exactly while LogLabel reads "Connesso";
    // Session::ShowLog sets both.
    bool Connected = false;
    bool PassMode = false;
    bool KeyChange = false;
    QString PassText;
    QString FirstPass;
    int Tries = 0;
    // The first line of the store logged into: every change is written only
    // to a file that still begins with it.
    std::string StoreHeader;

    // Catalogue: plain Windows-1252 bytes.
    std::array<std::string, arcavo::kMaxClasses> Templates;
    bool CatalogueRead = false;  // the last load read the class lines to their end
    int ClassNo = 0;
    std::array<QString, 11> FieldNames;

    // The record last looked up.
    int RecNo = 0;
    std::string RecLine;
    long long RecLineNo = 0;
    long long SearchLineNo = 0;
    // True while the labels show the record found by the last look-up: set
    // by the look-up, cleared by the reset and by anything that changes what
    // the labels show.
    bool RecordInView = false;
    // What Cbox2 lists: the class it was filled for, -1 when it is not filled
    // from the file (no class chosen yet, or the class deleted), and the data
    // file's stamp from just before it was read, none when it could not be.
    // Opening the list fills it again only when the file's stamp differs.
    int ListedClassNo = -1;
    std::optional<arcavo::FileStamp> ListedStamp;
    std::uint64_t ListedLines = 0;  // the lines of the file the list was read from

    // Record entry, class creation and field modification.
    AbutMode Abut = AbutMode::New;
    int StepNo = 0;
    std::array<std::string, arcavo::kFieldCount> NewData;  // enciphered values
    // The class whose labels an entry under way prompts for, -1 when none.
    int EntryClassNo = -1;

    // Field modification.
    int FieldNo = 0;
    std::array<std::string, arcavo::kFieldCount> EditData;  // stored fields, still enciphered
    long long EditLineNo = -1;                              // RecLineNo when the modification began, -1 when none
    std::string EditLine;  // the record's line as it was read: the save finds it by these bytes

    // Class creation and deletion.
    std::array<QString, 12> ClassData;
    std::array<QString, 12> Prompts;

    // Shown once per run when a rewrite finds an older backup and keeps it.
    bool ToldOfOldBackup = false;
    // Shown once per run when others may write the data file or its folder.
    bool ToldOfExposure = false;
};
