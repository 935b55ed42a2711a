// What the programs do to themselves on Windows before any secret: no box
// when they crash or a disk is missing, and no dump of their memory.
#include <windows.h>

#include <gtest/gtest.h>

#include "shell/hardening.h"

namespace {

TEST(WindowsHardening, NoCrashBoxAndNoDiskBox) {
    KeepSecretsOutOfCoreFiles();
    const UINT mode = GetErrorMode();
    EXPECT_TRUE(mode & SEM_NOGPFAULTERRORBOX);
    EXPECT_TRUE(mode & SEM_FAILCRITICALERRORS);
    EXPECT_TRUE(mode & SEM_NOOPENFILEERRORBOX);
}

}  // namespace
