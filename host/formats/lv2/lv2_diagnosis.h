// Why an LV2 plug-in cannot be made, in words for the user: what lilv only
// reports as an instance it could not make, or as lines of its own on stderr.
#pragma once

#include <lilv/lilv.h>

#include <filesystem>
#include <string>

/// The first fault found in the Turtle files of a bundle folder ("manifest.ttl
/// line 3: ..."); empty when they all parse.
std::string lv2TurtleFault(const std::filesystem::path& bundle);

/// The first syntax fault in the Turtle files that describe the plug-in (lilv
/// drops a file it cannot parse whole); empty when they all parse.
std::string lv2TurtleFault(const LilvPlugin* plugin);

/// The first reason the plug-in cannot be made that a host can tell without
/// making it: its bundle's Turtle does not parse, its description lacks what the
/// format requires, or `lv2BinaryFault`. Empty when none is found.
std::string lv2LoadFault(const LilvPlugin* plugin);

/// Whether the binary can give the plug-in at all: the binary its description
/// names is missing or cannot be loaded (and why), it has no `lv2_descriptor`, or
/// its descriptors do not include the plug-in's URI. Empty when it can. Loads the
/// binary (and so runs its initialisers) only when it exists.
std::string lv2BinaryFault(const LilvPlugin* plugin);
