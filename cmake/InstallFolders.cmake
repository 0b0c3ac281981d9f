# Where `cmake --install` puts what a user runs. By default under the install
# prefix, in the folders Linux hosts search, as distributions' plug-in packages
# do: PREFIX/lib/vst, PREFIX/lib/lv2, PREFIX/bin and the manual page under
# PREFIX/share/man. OMBRELUX_USER_INSTALL picks the per-user folders instead,
# which need no root: ~/.vst, ~/.lv2, ~/.local/bin, ~/.local/share/man.
# Each folder can also be named on its own; a relative one is taken under the
# prefix. An empty one keeps the default, so switching the option later works.
include(GNUInstallDirs)

option(OMBRELUX_USER_INSTALL "Install into ~/.vst, ~/.lv2 and ~/.local instead of under CMAKE_INSTALL_PREFIX" OFF)
set(OMBRELUX_INSTALL_DIR "" CACHE PATH "Folder for the VST plug-in (empty: the default)")
set(OMBRELUX_LV2_INSTALL_DIR "" CACHE PATH "Folder for the LV2 bundle (empty: the default)")
set(OMBRELUX_BIN_INSTALL_DIR "" CACHE PATH "Folder for the ombrelux program (empty: the default)")
set(OMBRELUX_MAN_INSTALL_DIR "" CACHE PATH "Folder above man1/ for the manual page (empty: the default)")

if(OMBRELUX_USER_INSTALL)
  set(OMBRELUX_DEFAULT_FOLDERS "$ENV{HOME}/.vst" "$ENV{HOME}/.lv2" "$ENV{HOME}/.local/bin" "$ENV{HOME}/.local/share/man")
else()
  set(OMBRELUX_DEFAULT_FOLDERS lib/vst lib/lv2 ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR})
endif()

# OMBRELUX_<kind>_DESTINATION: the folder as install() takes it, relative where it
# can be so that packages can move the prefix.
foreach(kind VST LV2 BIN MAN)
  list(POP_FRONT OMBRELUX_DEFAULT_FOLDERS default)
  if(kind STREQUAL "VST")
    set(chosen "${OMBRELUX_INSTALL_DIR}")
  else()
    set(chosen "${OMBRELUX_${kind}_INSTALL_DIR}")
  endif()
  if(chosen STREQUAL "")
    set(chosen "${default}")
  endif()
  set(OMBRELUX_${kind}_DESTINATION "${chosen}")
endforeach()

# The licence goes where distributions keep each package's copyright file.
if(OMBRELUX_USER_INSTALL)
  set(OMBRELUX_DOC_DESTINATION "$ENV{HOME}/.local/share/doc/ombrelux")
else()
  set(OMBRELUX_DOC_DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/ombrelux)
endif()

# The host looks for our plug-in in the folder it is installed into, so it needs
# the folder as an absolute path; from here on OMBRELUX_INSTALL_DIR is that path.
cmake_path(ABSOLUTE_PATH OMBRELUX_VST_DESTINATION BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
           OUTPUT_VARIABLE OMBRELUX_INSTALL_DIR)
