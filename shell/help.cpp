#include "shell/help.h"

#include "shell/form1.h"

void Help::Istruzioni_Click() { }
void Help::Disclaim_Click() { }
