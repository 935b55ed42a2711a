#include "records/record_view.h"

#include "shell/form1.h"

void RecordView::Cbox2_Click(int) { }
void RecordView::Opencode(std::string) { }
