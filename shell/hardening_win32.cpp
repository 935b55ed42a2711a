#include <windows.h>

#include "shell/hardening.h"

// This compiler's werapi.h lacks the flags and does not build; the call is
// kernel32's.
extern "C" HRESULT WINAPI WerSetFlags(DWORD flags);

namespace {

constexpr DWORD kNoHeapInDumps = 1;  // WER_FAULT_REPORTING_FLAG_NOHEAP
constexpr DWORD kNoQuestions = 32;   // WER_FAULT_REPORTING_NO_UI

// A crash ends the process at once, before Windows Error Reporting can copy
// its memory into a dump file or offer to send it.
LONG WINAPI EndAtOnce(EXCEPTION_POINTERS*) {
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void TurnCoreDumpsOff() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    // What passes the filter by (a fail-fast, an overflowed stack) still
    // reaches Windows Error Reporting: it asks nothing, and the heap, where
    // the password and the fields are, stays out of its dump. For this
    // process only: nothing is left in the user's settings.
    WerSetFlags(kNoHeapInDumps | kNoQuestions);
    SetUnhandledExceptionFilter(EndAtOnce);
}

void KeepSecretsOutOfCoreFiles() { TurnCoreDumpsOff(); }
