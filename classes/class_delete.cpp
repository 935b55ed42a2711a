#include "classes/class_delete.h"

#include "shell/form1.h"

void ClassDelete::Dcla_Click() { }
