#include "records/record_delete.h"

#include <QComboBox>

#include <cstddef>
#include <optional>

#include "classes/catalogue.h"
#include "records/layouts.h"
#include "records/record_view.h"
#include "shell/controls.h"
#include "shell/file_messages.h"
#include "shell/session.h"
#include "shell/titles.h"
#include "shell/window.h"
#include "storage/recordlines.h"

namespace {
const QString kTitle = title::kDeleteRecord;
}  // namespace

void RecordDelete::DRec_Click() {
    if (!session.Connected()) return;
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
    const arcavo::Status status = arcavo::RewriteRecordLine(f.shared.DataPath, recordView.RecLine(), std::nullopt,
                                                            session.StoreHeader(), &change);
    if (!status.ok()) {
        fileMessages.SayWriteFailed(status);
        return;
    }
    fileMessages.NoteOldBackup(status);
    ForgetName(change);
    layouts.ResetView();
}

// Before any look-up SearchLineNo is 0, the header; after a look-up that
// found nothing it is the file's last line. Neither is the record shown.
bool RecordDelete::RecordShown() const {
    return recordView.RecordInView() && recordView.SearchLineNo() > 0 &&
           recordView.SearchLineNo() == recordView.RecLineNo();
}

void RecordDelete::ForgetName(const arcavo::WrittenChange& change) {
    if (catalogue.RecNo() >= 0 && catalogue.RecNo() < f.Cbox2->count())
        catalogue.NoteRemoved(catalogue.ClassNo(), catalogue.RecNo(), change);
}
