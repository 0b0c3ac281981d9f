# The plug-in's identity as the plug-ins report it, read from core/plugin_facts.h
# so that the version and the maintainer are written down once:
#   OMBRELUX_VERSION (1.0.0), OMBRELUX_VENDOR, OMBRELUX_VENDOR_EMAIL, OMBRELUX_VENDOR_HOMEPAGE
file(READ ${CMAKE_CURRENT_LIST_DIR}/../core/plugin_facts.h OMBRELUX_FACTS)

function(ombrelux_fact name pattern output)
  string(REGEX MATCH "${name} = ${pattern};" found "${OMBRELUX_FACTS}")
  if(NOT found)
    message(FATAL_ERROR "core/plugin_facts.h does not define ${name}")
  endif()
  set(${output} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

ombrelux_fact(kVersionMajor "([0-9]+)" major)
ombrelux_fact(kVersionMinor "([0-9]+)" minor)
ombrelux_fact(kVersionMicro "([0-9]+)" micro)
set(OMBRELUX_VERSION ${major}.${minor}.${micro})
ombrelux_fact(kVendorString "\"([^\"]*)\"" OMBRELUX_VENDOR)
ombrelux_fact(kVendorEmail "\"([^\"]*)\"" OMBRELUX_VENDOR_EMAIL)
ombrelux_fact(kVendorHomepage "\"([^\"]*)\"" OMBRELUX_VENDOR_HOMEPAGE)
