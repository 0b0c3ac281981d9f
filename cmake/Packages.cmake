# `cpack -G DEB` in a build folder makes ombrelux_<version>_<arch>.deb: the
# plug-ins in /usr/lib/vst and /usr/lib/lv2, the host in /usr/bin, as Debian's
# own plug-in packages lay them out, with its dependencies found by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME ombrelux)
set(CPACK_PACKAGE_VENDOR "${OMBRELUX_VENDOR}")
set(CPACK_PACKAGE_CONTACT "${OMBRELUX_VENDOR} <${OMBRELUX_VENDOR_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo distortion plug-in (VST 2.4, LV2) and command-line plug-in host")
set(CPACK_PACKAGE_DESCRIPTION
  "Ombrelux is a stereo distortion effect, 16x oversampled inside, with four\n"
  "shaping modes (Standard, Tube, Frizz, Water), five parameters and eight\n"
  "factory programs, as a VST 2.4 and an LV2 plug-in that render the same bits.\n"
  "\n"
  "The ombrelux program renders audio files through it or any other VST 2.4\n"
  "or LV2 plug-in, describes plug-ins, plays a demo and puts plug-ins through\n"
  "a torture test.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# A build for the user's own folders cannot make a system package.
set(CPACK_ERROR_ON_ABSOLUTE_INSTALL_DESTINATION ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${OMBRELUX_VENDOR_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
