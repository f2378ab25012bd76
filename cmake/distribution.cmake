# What users get: the version behind --version, the man pages, the documentation and
# the example, the target that runs the example, and the Debian package.

# --version prints the project version.
target_compile_definitions(tables PRIVATE GST_VERSION="${PROJECT_VERSION}")

# Man pages, with the project version filled in, compressed as Debian wants them when
# gzip is there.
find_program(GST_GZIP gzip)
set(GST_MAN_PAGES)
set(GST_PAGES drevok.1 fanlir.1 gst-batch.1)
if(TARGET gst-plot)
  list(APPEND GST_PAGES gst-plot.1)
endif()
foreach(page ${GST_PAGES})
  set(page_file ${PROJECT_BINARY_DIR}/man/${page})
  configure_file(${PROJECT_SOURCE_DIR}/docs/${page} ${page_file} @ONLY)
  if(GST_GZIP)
    add_custom_command(OUTPUT ${page_file}.gz
      COMMAND ${GST_GZIP} -9 -n -f -k ${page_file}
      DEPENDS ${page_file} VERBATIM)
    list(APPEND GST_MAN_PAGES ${page_file}.gz)
  else()
    list(APPEND GST_MAN_PAGES ${page_file})
  endif()
endforeach()
add_custom_target(man_pages ALL DEPENDS ${GST_MAN_PAGES})
install(FILES ${GST_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The manual and the example, with the scripts that run it.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(PROGRAMS examples/run examples/run-many DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(DIRECTORY examples/data examples/expected DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# Builds both programs and runs them on the example data (the quick start).
add_custom_target(run_example
  COMMAND ${PROJECT_SOURCE_DIR}/examples/run $<TARGET_FILE_DIR:drevok>
  DEPENDS drevok fanlir USES_TERMINAL VERBATIM)

# The Debian package: cpack -G DEB in the release build (or the workflow preset "package").
set(CPACK_PACKAGE_NAME gstcalc)
set(CPACK_PACKAGE_VENDOR "gstcalc")
set(CPACK_PACKAGE_CONTACT "gstcalc maintainers <maintainers@gstcalc.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "return levels and return periods from tables of cumulative counts")
set(CPACK_PACKAGE_DESCRIPTION
  "Two batch console programs for collections of table files (.GST): drevok finds\n"
  "return levels (the class value at which a cumulative count falls to a threshold),\n"
  "fanlir finds return periods (the observation time divided by the count at a\n"
  "class value). Both are driven by a control file in the current directory.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
find_program(GST_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(GST_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12)")
  if(TARGET gst-plot)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libcairo2 (>= 1.16)")
  endif()
endif()
include(CPack)
