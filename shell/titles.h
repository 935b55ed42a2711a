// The titles of the window's boxes, named once for the rooms that say them
// and the tests that check them.
#pragma once

namespace title {

inline constexpr char kError[] = "Errore !";
inline constexpr char kWarning[] = "Attenzione";
inline constexpr char kInvalidText[] = "Testo non valido";
inline constexpr char kCheck[] = "Verifica";
inline constexpr char kPasswordChange[] = "Cambia Password";
inline constexpr char kRestore[] = "Ripristino";
inline constexpr char kBackup[] = "Backup";
inline constexpr char kNewRecord[] = "Nuovo Record";
inline constexpr char kDeleteRecord[] = "Cancella";
inline constexpr char kFieldEdit[] = "Modifica";
inline constexpr char kNewClass[] = "Nuova classe";
inline constexpr char kDeleteClass[] = "Cancella Classe";
inline constexpr char kConflictCopy[] = "Copia in conflitto";

}  // namespace title
