#pragma once
// The MsiExec stand-in, installing the VirtualBox stand-in:
//   MsiExec.exe /i <package> INSTALLDIR=<dir> [PROP=value]... [/qn] [/promptrestart]
// (options in any case; the package relative to the working folder). A package that is
// missing or does not begin with "standin-msi" gives 1619; no /i or no INSTALLDIR gives 1639.
// Otherwise it creates <dir>, copies its own program there as VBoxManage.exe and VBoxSDS.exe
// and registers the service "VBoxSDS" (binPath <dir>/VBoxSDS.exe, demand start) unless it
// exists, and gives 0.
//
// Switch files (knobs.h): MsiExec.delay-ms sleeps first; MsiExec.fail installs nothing and
// gives the code it holds (1603 without one); MsiExec.reboot installs and gives 3010.

#include <cstdint>
#include <string>
#include <vector>

uint32_t msiExec(const std::vector<std::string>& arguments);
