#include <windows.h>

#include "shell/hardening.h"

namespace {

// A crash ends the process at once, before Windows Error Reporting can copy
// its memory into a dump file or offer to send it.
LONG WINAPI EndAtOnce(EXCEPTION_POINTERS*) {
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void TurnCoreDumpsOff() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(EndAtOnce);
}

void KeepSecretsOutOfCoreFiles() { TurnCoreDumpsOff(); }
