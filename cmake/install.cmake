# Installing and packaging the desktop program, and the window smoke test.
#
#   cmake --install build [--prefix DIR]   the executable, the desktop entry and the icon
#   cpack --config build/CPackConfig.cmake  a .deb of the same (from a build configured
#                                           with -DNUVRA_TESTS=OFF, see below)
include(GNUInstallDirs)

# The window smoke test drives the real executable through a fixed probe that test builds
# compile in (app/run_gui.cc). Builds that are shipped must not carry it.
option(NUVRA_WINDOW_PROBE "Compile the window smoke test's probe into the program" ${NUVRA_TESTS})
if(NUVRA_WINDOW_PROBE)
  target_compile_definitions(nuvra_app PRIVATE NUVRA_WINDOW_PROBE=1)
endif()

install(TARGETS nuvra RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS nuvra_window LIBRARY DESTINATION ${NUVRA_WINDOW_MODULE_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/nuvra.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/nuvra.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nuvra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "NUVRA")
set(CPACK_PACKAGE_CONTACT "NUVRA <support@nuvra.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Disk-space cleaner: she is not pleased with your disk")
set(CPACK_PACKAGE_DESCRIPTION
    "NUVRA shows where the space on your disk goes, finds reclaimable clutter (build folders, caches of developer tools, package managers and browsers, old installers) and cleans what you select, moving it to the Trash or deleting it for good. Everything stays on the machine.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the library packages, from what the executable links
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")  # xdg-open shows download pages and folders
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://nuvra.example/")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/nuvra-cpack-guard.cmake)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/nuvra-cpack-guard.cmake CONTENT [[
set(nuvra_probe_built_in "@NUVRA_WINDOW_PROBE@")
if(nuvra_probe_built_in)
  message(FATAL_ERROR "this build carries the window test probe; package from a build configured with -DNUVRA_TESTS=OFF (or -DNUVRA_WINDOW_PROBE=OFF)")
endif()
]] @ONLY)
include(CPack)

if(NUVRA_TESTS AND NUVRA_WINDOW_PROBE)
  # Starts the real executable under a virtual display; skipped (77) without xvfb-run.
  add_test(NAME window_smoke
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/window_smoke.sh $<TARGET_FILE:nuvra> ${CMAKE_BINARY_DIR}/window-smoke)
  set_tests_properties(window_smoke PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
