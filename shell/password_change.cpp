#include "shell/password_change.h"

#include "shell/form1.h"

void PasswordChange::Ckey_Click() { }
void PasswordChange::Reheading() { }
