// What the program does to itself before it reads any secret.
#pragma once

// A crash must not leave the typed password or a shown field in a core
// file: core dumps are turned off (a zero size limit, soft and hard), and
// the process is marked not dumpable, which also keeps other processes of
// the same user from reading its memory through ptrace or /proc.
void KeepSecretsOutOfCoreFiles();

// Only the zero core size limit, for a build whose leak checker must attach
// to the process.
void TurnCoreDumpsOff();
