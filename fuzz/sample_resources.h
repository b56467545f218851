// The project's own resource scripts, compiled by the resource compiler: seeds for the targets
// of the layouts it writes (dialog and menu templates) and of the scripts themselves.
#pragma once

#include "rc.h"

#include <string>
#include <vector>

namespace fuzz {

// The folder of the resource library's test scripts and the files they name.
std::string SampleScriptFolder();
// Every resource of `type` (RT_DIALOG, RT_MENU...) in the sample scripts.
std::vector<std::vector<uint8_t>> SampleResources(uint16_t type);

} // namespace fuzz
