/*
 * Shuts off core files through two kernel settings: a resource limit and the dumpable flag.
 */
#include "shell/hardening.h"

#include <sys/prctl.h>
#include <sys/resource.h>

void TurnCoreDumpsOff() {
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

void KeepSecretsOutOfCoreFiles() {
    TurnCoreDumpsOff();
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}
