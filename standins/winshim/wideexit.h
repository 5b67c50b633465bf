#pragma once
// Windows exit codes have 32 bits and Linux keeps the low 8, so MsiExec's 1603 and 3010 would
// arrive as 67 and 194. A stand-in whose code does not fit leaves the whole code in
// logs/exit.<pid> as it ends; the cmd stand-in, which waits for it, takes the file back.

#include <cstdint>
#include <sys/types.h>

// Writes the file when the code needs more than 8 bits; returns the Linux exit status.
int finishWithCode(uint32_t code);
// The whole code of a child that has ended with exitStatus, when it left one that matches
// (a stale file of an earlier process with the same pid is removed and ignored); else
// exitStatus itself.
uint32_t takeExitCode(pid_t child, int exitStatus);
