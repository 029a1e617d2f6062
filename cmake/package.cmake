# Release packages, made by cpack in this build folder (the package preset):
# a .tar.gz and a .deb of this Linux build, a zip of the Windows build that it
# drives as a nested cross build, and SHA256SUMS beside them.
if(CMAKE_CROSSCOMPILING OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  message(FATAL_ERROR "ENCPREP_PACKAGE: the packages are made from a Linux build")
endif()

# A release has its entry in both changelogs.
file(STRINGS CHANGELOG.md entry REGEX "^## ${PROJECT_VERSION} ")
if(NOT entry)
  message(FATAL_ERROR "CHANGELOG.md has no entry \"## ${PROJECT_VERSION} (date)\"")
endif()
file(STRINGS cmake/debian/changelog.in entry LIMIT_COUNT 1)
if(NOT entry MATCHES "^encprep \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog.in does not begin with an entry for ${PROJECT_VERSION}")
endif()

set(ENCPREP_MAINTAINER "the encprep developers <encprep@example.org>"
  CACHE STRING "Maintainer of the Debian package, as: name <mail address>")
configure_file(cmake/debian/changelog.in changelog @ONLY)
install_gzipped(${CMAKE_CURRENT_BINARY_DIR}/changelog ${CMAKE_INSTALL_DOCDIR})
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

# The Windows programs, with the windows preset's toolchain. cpack installs
# this build into the zip; it has no tests of its own here (the windows
# preset runs them), the zip's tests run its programs under wine.
include(ExternalProject)
ExternalProject_Add(win64
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/win64
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=Release
    -DENCPREP_TESTS=OFF
    -DENCPREP_WERROR=${ENCPREP_WERROR}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)

execute_process(COMMAND dpkg --print-architecture
  OUTPUT_VARIABLE deb_architecture OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

set(CPACK_GENERATOR TGZ DEB ZIP)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGE_VENDOR "the encprep developers")
set(CPACK_PACKAGE_CONTACT "${ENCPREP_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION "\
encprep reads a job list (input file, trim value and output file per line)
and three templates in the folder it is started in, and writes a video and
an audio script for every job, with placeholders replaced by the job's
values, and enc.bat, a Windows batch file with one call line per job.
encprep-check tells what a run in a folder would write and what is wrong.")
set(CPACK_STRIP_FILES ON)
# Read by cmake/cpack-generator.cmake and cmake/sha256sums.cmake.
set(CPACK_ENCPREP_LINUX_BUILD ${CMAKE_BINARY_DIR})
set(CPACK_ENCPREP_WIN64_BUILD ${CMAKE_BINARY_DIR}/win64)
set(CPACK_ENCPREP_TGZ_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_ENCPREP_ZIP_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win64)
set(CPACK_DEBIAN_FILE_NAME ${PROJECT_NAME}_${PROJECT_VERSION}_${deb_architecture}.deb)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_architecture})
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack-generator.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/sha256sums.cmake)
include(CPack)

enable_testing()
add_subdirectory(tests/package)
