# CPack packages of what the targets install, read at the end of the root
# CMakeLists.txt once every target is defined:
#   Linux:   a .deb of cardferry and its man page (component cardferry);
#   Windows: a .zip of the four converter programs (component programs) and
#            cardferry.exe;
#   web:     a .zip of the page's folder, for any static host (component web).
# Only the components named here go in, whatever else the project installs.
include_guard(GLOBAL)

set(CPACK_PACKAGE_NAME cardferry)
set(CPACK_PACKAGE_VENDOR "Card Ferry")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Converts and checks PlayStation emulator memory-card files (bleem!, ePSXe, VGS)")
set(CPACK_PACKAGE_CONTACT "Card Ferry developers")
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)

if(EMSCRIPTEN)
  # The page's folder as it goes onto any static host (web/).
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_PACKAGE_FILE_NAME "CardFerry-${PROJECT_VERSION}-web")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_COMPONENTS_ALL web)
elseif(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_PACKAGE_FILE_NAME "CardFerry-${PROJECT_VERSION}-win32")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_COMPONENTS_ALL programs cardferry)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL cardferry)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "cardferry converts memory-card files of PlayStation emulators and devices\n\
between their formats (raw cards such as .mcr, .mcd and .srm, VGS .mem,\n\
DexDrive .gme, and more), checks a card's directory, saves and checksums,\n\
writes the saves' icons, and moves single saves between cards.")
  # The libraries' versions come from the built program (dpkg-shlibdeps).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_STRIP_FILES ON)
endif()

include(CPack)
