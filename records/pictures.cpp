#include "records/pictures.h"

#include "shell/form1.h"

void Pictures::CardPicture() { }
void Pictures::PhotoStep() { }
bool Pictures::filefind(const QString&) const { return false; }
void Pictures::Image1_Click() { }
void Pictures::Image2_Click() { }
