#include "records/field_edit.h"

#include "shell/form1.h"

void FieldEdit::ALabel_Click(int) { }
void FieldEdit::CLabel_Click(int) { }
void FieldEdit::Save() { }
