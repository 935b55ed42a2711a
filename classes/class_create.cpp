#include "classes/class_create.h"

#include "shell/form1.h"

void ClassCreate::Acla_Click() { }
void ClassCreate::Check2_Click() { }
void ClassCreate::CLoad() { }
void ClassCreate::AddClass_Change() { }
void ClassCreate::Start() { }
void ClassCreate::Step() { }
bool ClassCreate::Save() { return false; }
