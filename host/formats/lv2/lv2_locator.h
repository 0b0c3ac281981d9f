// Where the host finds our LV2 build when the user asks for it by format alone.
#pragma once

#include <string>

/// Our plug-in's URI, with the bundle this build made read first when the
/// program runs from its build folder, so that a fresh build finds its own.
std::string defaultLv2Plugin();
