#include "shell/session.h"

#include "shell/form1.h"

void Session::LogLabel_Click() { }
void Session::LogBox_KeyPress(int) { }
void Session::Pbut_Click() { }
void Session::NewPass() { }
void Session::LockBut_Click() { }
bool Session::Connected() const { return false; }
