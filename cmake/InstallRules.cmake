# What `cmake --install` and the packages hold: the VST plug-in, the LV2 bundle,
# the `ombrelux` program with its manual page, the licence and the release notes.
# The folders are chosen in InstallFolders.cmake.

# Configures packaging/NAME.in into the build folder and compresses it the way
# Debian ships manual pages and release notes: no name or time in the gzip header,
# so that the same sources give the same package. Sets OMBRELUX_GZIPPED.
function(ombrelux_gzipped_file name)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${name}.in ${PROJECT_BINARY_DIR}/${name} @ONLY)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${name}.gz
    COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/${name} > ${PROJECT_BINARY_DIR}/${name}.gz
    DEPENDS ${PROJECT_BINARY_DIR}/${name}
    COMMENT "Compressing ${name}")
  add_custom_target(ombrelux_gzip_${name} ALL DEPENDS ${PROJECT_BINARY_DIR}/${name}.gz)
  set(OMBRELUX_GZIPPED ${PROJECT_BINARY_DIR}/${name}.gz PARENT_SCOPE)
endfunction()

install(TARGETS ombrelux_plugin LIBRARY DESTINATION ${OMBRELUX_VST_DESTINATION}
        RUNTIME DESTINATION ${OMBRELUX_VST_DESTINATION})

if(TARGET ombrelux_lv2)
  install(TARGETS ombrelux_lv2 LIBRARY DESTINATION ${OMBRELUX_LV2_DESTINATION}/Ombrelux.lv2)
  install(FILES ${OMBRELUX_LV2_TURTLE} DESTINATION ${OMBRELUX_LV2_DESTINATION}/Ombrelux.lv2)
endif()

if(TARGET ombrelux_host)
  install(TARGETS ombrelux_host RUNTIME DESTINATION ${OMBRELUX_BIN_DESTINATION})
  ombrelux_gzipped_file(ombrelux.1)
  install(FILES ${OMBRELUX_GZIPPED} DESTINATION ${OMBRELUX_MAN_DESTINATION}/man1)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${OMBRELUX_DOC_DESTINATION} RENAME copyright)
ombrelux_gzipped_file(changelog)
install(FILES ${OMBRELUX_GZIPPED} DESTINATION ${OMBRELUX_DOC_DESTINATION})
