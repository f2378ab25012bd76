# What users get: the man pages, the documentation and the example, the target that
# runs the example, and the Debian package.

find_program(GST_GZIP gzip)

# Compresses `file` as Debian wants it (gzip -9, no name or time stamp) when gzip is
# there; sets `out` to the file to install: file.gz, or file itself without gzip.
function(gst_compressed file out)
  if(GST_GZIP)
    add_custom_command(OUTPUT ${file}.gz
      COMMAND ${GST_GZIP} -9 -n -f -k ${file}
      DEPENDS ${file} VERBATIM)
    set(${out} ${file}.gz PARENT_SCOPE)
  else()
    set(${out} ${file} PARENT_SCOPE)
  endif()
endfunction()

# Installs the man page `source` (section 1) with the project version filled in; every
# program and tool that is installed calls it for its page.
function(gst_add_man_page source)
  get_filename_component(page ${source} NAME)
  set(page_file ${PROJECT_BINARY_DIR}/man/${page})
  configure_file(${source} ${page_file} @ONLY)
  gst_compressed(${page_file} installed)
  string(REPLACE "." "_" target man_${page})
  add_custom_target(${target} ALL DEPENDS ${installed})
  install(FILES ${installed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

set(GST_PAGES drevok.1 fanlir.1 gst-batch.1)
if(TARGET gst-plot)
  list(APPEND GST_PAGES gst-plot.1)
endif()
foreach(page ${GST_PAGES})
  gst_add_man_page(${PROJECT_SOURCE_DIR}/docs/${page})
endforeach()

# The manual, the licence in Debian's machine-readable form and the change log. The
# package is built here, not from a Debian source package: it is native (its version is
# the project version), so its change log is changelog.gz, and the top entry must name
# that version.
install(FILES README.md packaging/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# What the manual links to, at the same places beside it.
install(DIRECTORY docs/images DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs FILES_MATCHING PATTERN "*.png")
install(FILES bench/RESULTS.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/bench)
file(STRINGS packaging/debian/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^gstcalc \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog: the first entry is not version "
                      "${PROJECT_VERSION}: ${changelog_top}")
endif()
configure_file(packaging/debian/changelog ${PROJECT_BINARY_DIR}/changelog COPYONLY)
gst_compressed(${PROJECT_BINARY_DIR}/changelog changelog)
add_custom_target(debian_changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The example, with the scripts that run it, and a small gridded result (20 x 20 sites)
# to try the raster exports and the heat map on.
install(PROGRAMS examples/run examples/run-many DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(DIRECTORY examples/data examples/expected examples/grid DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# Builds both programs and runs them on the example data (the quick start).
add_custom_target(run_example
  COMMAND ${PROJECT_SOURCE_DIR}/examples/run $<TARGET_FILE_DIR:drevok>
  DEPENDS drevok fanlir USES_TERMINAL VERBATIM)

# The Debian package: cpack -G DEB in the release build (or the workflow preset "package").
set(CPACK_PACKAGE_NAME gstcalc)
set(CPACK_PACKAGE_VENDOR "gstcalc")
set(CPACK_PACKAGE_CONTACT "gstcalc maintainers <maintainers@gstcalc.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "return levels and return periods from tables of cumulative counts")
# Lines of at most 72 characters: Debian wants the description to fit a terminal.
set(CPACK_PACKAGE_DESCRIPTION
  "Two batch console programs for collections of table files (.GST) of\n"
  "cumulative counts. drevok finds return levels: the class value at which\n"
  "a cumulative count falls to a threshold. fanlir finds return periods:\n"
  "the observation time divided by the count at a class value. Both are\n"
  "driven by a control file in the current directory.")
# The Python module rides along when it is built for Debian's interpreter; it is of use
# with that python3 version and numpy, which the package recommends.
if(TARGET gstcalc AND GST_PYTHON_IS_DEBIAN)
  list(APPEND CPACK_PACKAGE_DESCRIPTION
    "\n.\nThe Python module gstcalc reads table and result files into numpy arrays\n"
    "and runs both computations on them, bit for bit as the programs do.")
  string(REGEX MATCH "[0-9]+$" minor ${GST_PYTHON_VERSION})
  string(REGEX REPLACE "[0-9]+$" "" major ${GST_PYTHON_VERSION})
  math(EXPR next "${minor} + 1")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3 (>= ${GST_PYTHON_VERSION}), python3 (<< ${major}${next}), python3-numpy")
endif()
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
