# What users get: the man pages, the documentation and the example, the target that
# runs the example, and the Debian packages: gstcalc (the programs and tools, with their
# pages, the manual and the example), python3-gstcalc (the module) and gstcalc-geodata
# (gst-plot's GIS module, the one part that needs GDAL).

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
  install(FILES ${installed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
endfunction()

set(GST_PAGES drevok.1 fanlir.1 gst-batch.1)
if(TARGET gst-plot)
  list(APPEND GST_PAGES gst-plot.1)
endif()
foreach(page ${GST_PAGES})
  gst_add_man_page(${PROJECT_SOURCE_DIR}/docs/${page})
endforeach()

# The manual, the licence in Debian's machine-readable form and the change log. The
# packages are built here, not from a Debian source package: they are native (their
# version is the project version), so the change log is changelog.gz, and the top entry
# must name that version. Every package has the licence and the change log in its own
# documentation directory.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)
# What the manual links to, at the same places beside it.
install(DIRECTORY docs/images DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT programs FILES_MATCHING PATTERN "*.png")
install(FILES bench/RESULTS.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/bench COMPONENT programs)
install(FILES docs/gst-batch-provenance.schema.json DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT programs)
file(STRINGS packaging/debian/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^gstcalc \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog: the first entry is not version "
                      "${PROJECT_VERSION}: ${changelog_top}")
endif()
configure_file(packaging/debian/changelog ${PROJECT_BINARY_DIR}/changelog COPYONLY)
gst_compressed(${PROJECT_BINARY_DIR}/changelog changelog)
add_custom_target(debian_changelog ALL DEPENDS ${changelog})
# component: package documentation directory
set(GST_PACKAGE_DOCS programs:gstcalc)
if(TARGET gstcalc)
  list(APPEND GST_PACKAGE_DOCS python:python3-gstcalc)
endif()
if(TARGET gst-plot-geodata)
  list(APPEND GST_PACKAGE_DOCS geodata:gstcalc-geodata)
endif()
foreach(pair ${GST_PACKAGE_DOCS})
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 component)
  list(GET pair 1 package)
  set(exclude "")
  if(component STREQUAL "python" AND NOT GST_PYTHON_IS_DEBIAN)
    set(exclude EXCLUDE_FROM_ALL)
  endif()
  install(FILES packaging/debian/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
          COMPONENT ${component} ${exclude})
endforeach()

# The example, with the scripts that run it, a small gridded result (20 x 20 sites) to try
# the raster exports and the heat map on, and the script that makes larger ones.
install(PROGRAMS examples/run examples/run-many tests/plot/make_grid_result.py
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT programs)
install(DIRECTORY examples/data examples/expected examples/grid DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        COMPONENT programs)

# Builds both programs and runs them on the example data (the quick start).
add_custom_target(run_example
  COMMAND ${PROJECT_SOURCE_DIR}/examples/run $<TARGET_FILE_DIR:drevok>
  DEPENDS drevok fanlir USES_TERMINAL VERBATIM)

# The Debian packages: cpack -G DEB in the release build (or the workflow preset
# "package"), one package per component. GDAL (about 90 packages and 200 MB) is needed by
# the geodata module alone, so only gstcalc-geodata depends on it; gst-plot loads the
# module when asked for a GIS output and says which package to install when it is not.
set(CPACK_PACKAGE_NAME gstcalc)
set(CPACK_PACKAGE_VENDOR "gstcalc")
set(CPACK_PACKAGE_CONTACT "gstcalc maintainers <maintainers@gstcalc.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Installed with DESTDIR and the prefix /usr, as a user's install into /usr would be: the
# Python module's directory is chosen for the prefix at install time.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE gstcalc)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
find_program(GST_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(GST_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_COMPONENTS_ALL programs)

# Each description: its summary line, then lines of at most 72 characters, as Debian wants.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME gstcalc)
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION
  "return levels and return periods from tables of cumulative counts\n"
  "Two batch console programs for collections of table files (.GST) of\n"
  "cumulative counts. drevok finds return levels: the class value at which\n"
  "a cumulative count falls to a threshold. fanlir finds return periods:\n"
  "the observation time divided by the count at a class value. Both are\n"
  "driven by a control file in the current directory.\n"
  ".\n"
  "With them come gst-batch, which runs either program over many control\n"
  "files (locally or as Slurm job arrays), and gst-plot, which draws maps\n"
  "and curves of the results and exports them as CSV and GeoJSON; the man\n"
  "pages, the manual and the example. GeoTIFF, NetCDF and GeoPackage\n"
  "exports and map overlays need gstcalc-geodata.")
if(NOT GST_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12)")
  if(TARGET gst-plot)
    string(APPEND CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS ", libcairo2 (>= 1.16)")
  endif()
endif()

# The Python module, when it is built for Debian's interpreter: it is of use with that
# python3 version and the numpy of that binary interface. Its maintainer scripts compile
# its Python files when it is installed and remove what was compiled before it is
# removed, as Debian's Python packages do.
if(TARGET gstcalc AND GST_PYTHON_IS_DEBIAN)
  list(APPEND CPACK_COMPONENTS_ALL python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-gstcalc)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION
    "return levels and return periods from Python, over numpy arrays\n"
    "The Python module gstcalc reads table and result files into numpy\n"
    "arrays and runs the computations of the programs drevok (return\n"
    "levels) and fanlir (return periods) of the package gstcalc on them, bit\n"
    "for bit as the programs do, and formats their result lines byte for\n"
    "byte.")
  string(REGEX MATCH "[0-9]+$" minor ${GST_PYTHON_VERSION})
  string(REGEX REPLACE "[0-9]+$" "" major ${GST_PYTHON_VERSION})
  math(EXPR next "${minor} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= ${GST_PYTHON_VERSION}~), python3 (<< ${major}${next}), python3-numpy")
  # The numpy binary interface the module was built against, as Debian's dh_numpy3 names it.
  if(EXISTS /usr/share/numpy3/versions)
    file(STRINGS /usr/share/numpy3/versions numpy_abi REGEX "^abi [0-9]+$")
    string(REPLACE "abi " "" numpy_abi "${numpy_abi}")
    string(APPEND CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS ", python3-numpy-abi${numpy_abi}")
  endif()
  if(NOT GST_DPKG_SHLIBDEPS)
    string(APPEND CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS ", libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12)")
  endif()
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-pandas, python3-xarray, gstcalc")
  foreach(script postinst prerm)  # named in the package as dpkg wants them
    configure_file(packaging/debian/python3-gstcalc.${script} ${PROJECT_BINARY_DIR}/debian/python3-gstcalc/${script} COPYONLY)
    list(APPEND CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/python3-gstcalc/${script})
  endforeach()
  set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

# gst-plot's geodata module. gst-plot loads only a module of its own interface version,
# which only the same version of the package gives: it depends on exactly that gstcalc.
if(TARGET gst-plot-geodata)
  list(APPEND CPACK_COMPONENTS_ALL geodata)
  set(CPACK_DEBIAN_GEODATA_PACKAGE_NAME gstcalc-geodata)
  set(CPACK_DEBIAN_GEODATA_DESCRIPTION
    "GeoTIFF, NetCDF and GeoPackage exports and overlays for gst-plot\n"
    "The module of gst-plot (package gstcalc) that writes result files as\n"
    "GeoTIFF and NetCDF rasters and GeoPackage point layers, reads any\n"
    "coordinate reference system, and draws the lines of a vector file over\n"
    "a map, all through GDAL. gst-plot loads it when one of these is asked\n"
    "for.")
  set(CPACK_DEBIAN_GEODATA_PACKAGE_DEPENDS "gstcalc (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_GEODATA_PACKAGE_ENHANCES gstcalc)
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SUGGESTS gstcalc-geodata)
  if(NOT GST_DPKG_SHLIBDEPS)
    string(APPEND CPACK_DEBIAN_GEODATA_PACKAGE_DEPENDS ", libgdal32, libsqlite3-0")
  endif()
endif()
foreach(component PROGRAMS PYTHON GEODATA)
  string(REPLACE ";" "" CPACK_DEBIAN_${component}_DESCRIPTION "${CPACK_DEBIAN_${component}_DESCRIPTION}")
endforeach()
include(CPack)
