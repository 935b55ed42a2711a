#include "records/record_entry.h"

#include "shell/form1.h"

void RecordEntry::Arec_Click() { }
void RecordEntry::Check1_Click() { }
void RecordEntry::Addbox_Change() { }
void RecordEntry::Abut_Click() { }
