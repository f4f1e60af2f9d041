# Debian packages through CPack: in the build folder, `cpack` writes
# packages/quorvel_<version>_amd64.deb (the programs and their desktop
# integration) and packages/libquorvel-dev_<version>_amd64.deb (the library,
# its headers and its CMake package).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGE_CONTACT "Quorvel developers")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL app dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_APP_PACKAGE_NAME quorvel)
set(CPACK_DEBIAN_APP_PACKAGE_SECTION math)
# Qt loads its platform plugins at run time, so dpkg-shlibdeps cannot see them;
# the CJK font shows the window's Chinese captions, and Qt's translations its
# standard buttons and dialogs in Chinese.
set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS qt6-qpa-plugins)
set(CPACK_DEBIAN_APP_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk, qt6-translations-l10n")
# The first line of a description is the package's synopsis.
set(CPACK_COMPONENT_APP_DESCRIPTION
  "${QUORVEL_SUMMARY}
Quorvel is a calculator on a free-text worksheet: type an arithmetic
expression on any line and press Enter, and the line is compiled into native
x87 machine code, run, and its result written after it. The package holds the
window, quorvel, and the batch program quorvel-cli.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libquorvel-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DESCRIPTION
  "Quorvel's expression compiler as a C++ library
The static library of TCompile, which compiles arithmetic expressions into
native x87 machine code, with its headers and the CMake package Quorvel
(find_package(Quorvel), target Quorvel::compiler).")

include(CPack)
