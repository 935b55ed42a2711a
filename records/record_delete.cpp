#include "records/record_delete.h"

#include "shell/form1.h"

void RecordDelete::DRec_Click() { }
