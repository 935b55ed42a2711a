#include "records/record_delete.h"

#include <QComboBox>

#include <cstddef>
#include <optional>

#include "shell/form1.h"
#include "shell/titles.h"
#include "storage/recordlines.h"

namespace {
const QString kTitle = title::kDeleteRecord;
}  // namespace

void RecordDelete::DRec_Click() {
    if (!f.session.Connected()) return;
    if (!RecordShown()) {
        f.Say("Nessun record in vista:\r\nscegli prima il record da cancellare.", kTitle, Icon::Information);
        return;
    }
    if (f.Say("Confermi di cancellare \r\n  il presente Record ?", kTitle, Icon::Warning, Buttons::YesNo, Answer::No) !=
        Answer::Yes)
        return;
    // Only the line that still reads as the record shown goes, wherever
    // other lines have moved it; if another program changed or removed the
    // record, nothing is written.
    arcavo::WrittenChange change;
    const arcavo::Status status =
        arcavo::RewriteRecordLine(f.st.DataPath, f.st.RecLine, std::nullopt, f.st.StoreHeader, &change);
    if (!status.ok()) {
        f.fileMessages.SayWriteFailed(status);
        return;
    }
    f.fileMessages.NoteOldBackup(status);
    ForgetName(change);
    f.layouts.ResetView();
}

// Before any look-up SearchLineNo is 0, the header; after a look-up that
// found nothing it is the file's last line. Neither is the record shown.
bool RecordDelete::RecordShown() const {
    return f.st.RecordInView && f.st.SearchLineNo > 0 && f.st.SearchLineNo == f.st.RecLineNo;
}

void RecordDelete::ForgetName(const arcavo::WrittenChange& change) {
    if (f.st.RecNo >= 0 && f.st.RecNo < f.Cbox2->count()) f.catalogue.NoteRemoved(f.st.ClassNo, f.st.RecNo, change);
}
