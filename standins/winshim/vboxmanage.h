#pragma once
// The VBoxManage stand-in's commands over the simulated machines (machinestore.h): list,
// import (and its dry run), startvm, controlvm natpf1 / poweroff / reset, sharedfolder add
// and unregistervm --delete. Output goes to the standard output, "VBoxManage: error: ..." to
// the standard error; the result is 0 or 1. "--opt=v" is the same as "--opt v".
//
// Switch files (knobs.h), per step (list, import-dry, import, startvm, natpf1, sharedfolder,
// poweroff, reset, unregistervm): VBoxManage.<step>.delay-ms sleeps first;
// VBoxManage.<step>.fail prints an error, changes nothing and exits with the code it holds.
// VBoxManage.list.extra-lines adds that many filler machines after the real list.

#include <string>
#include <vector>

int vboxManage(const std::vector<std::string>& arguments);
