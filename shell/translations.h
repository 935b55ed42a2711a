// Qt's own texts (the buttons of message boxes, a text box's menu) in
// Italian: the program's users are Italian whatever the machine's locale.
#pragma once

// Installs Qt's Italian catalogue in the running application. False when the
// catalogue is not where Qt keeps its translations; Qt then speaks English.
bool UseItalianQtTexts();
