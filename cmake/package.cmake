# Release packages, made by cpack in this build folder (the package preset):
# a .tar.gz and a .deb of this Linux build, a zip of the Windows build that it
# drives as a nested cross build, and SHA256SUMS beside them.
if(CMAKE_CROSSCOMPILING OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  message(FATAL_ERROR "ENCPREP_PACKAGE: the packages are made from a Linux build")
endif()

# The time the packages give their files: the last commit's, not the
# clock's, so that two builds of one commit give the same bytes. One set in
# the environment wins, as reproducible builds expect.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENCPREP_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND git log -1 --format=%ct
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE ENCPREP_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed ERROR_QUIET)
  if(failed OR NOT ENCPREP_SOURCE_DATE_EPOCH)
    message(FATAL_ERROR "the packages take their time from the last commit, and "
      "${PROJECT_SOURCE_DIR} is no git checkout: set SOURCE_DATE_EPOCH")
  endif()
  # A new commit configures again; the workflow always does.
  execute_process(COMMAND git rev-parse --git-path HEAD --symbolic-full-name HEAD
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE heads ERROR_QUIET)
  string(REGEX MATCHALL "[^\n]+" heads "${heads}")
  foreach(head IN LISTS heads)
    if(head MATCHES "^refs/")
      execute_process(COMMAND git rev-parse --git-path ${head}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE head
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
    get_filename_component(head "${head}" ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
    if(EXISTS "${head}")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${head}")
    endif()
  endforeach()
endif()
set(ENV{SOURCE_DATE_EPOCH} "${ENCPREP_SOURCE_DATE_EPOCH}") # for string(TIMESTAMP)

set(ENCPREP_MAINTAINER "the encprep developers <encprep@example.org>"
  CACHE STRING "Maintainer of the Debian package, as: name <mail address>")
# A release has its entry in the Debian changelog; a build between releases
# gets one made here, dated by its commit.
file(READ cmake/debian/changelog.in debian_changelog)
if(ENCPREP_VERSION_SUFFIX)
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  string(PREPEND debian_changelog "\
encprep (${ENCPREP_DEB_VERSION}) UNRELEASED; urgency=medium

  * Development build, not a release.

 -- @ENCPREP_MAINTAINER@  ${date}

")
elseif(NOT debian_changelog MATCHES "^encprep \\(${ENCPREP_DEB_VERSION}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog.in does not begin with an entry for ${ENCPREP_DEB_VERSION}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in)
file(CONFIGURE OUTPUT changelog CONTENT "${debian_changelog}" @ONLY)
install_gzipped(${CMAKE_CURRENT_BINARY_DIR}/changelog ${CMAKE_INSTALL_DOCDIR})
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

# The .tar.gz, unpacked, shows what it is at its top: README, LICENSE,
# CHANGELOG, and REQUIREMENTS, the oldest glibc its programs run on, as their
# symbol versions say. Not in the .deb, whose dependencies say it.
install(FILES README.md LICENSE CHANGELOG.md DESTINATION . COMPONENT tarball EXCLUDE_FROM_ALL)
install(CODE "set(objdump \"${CMAKE_OBJDUMP}\")
  set(package \"${PROJECT_NAME}-${ENCPREP_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}\")"
  COMPONENT tarball EXCLUDE_FROM_ALL)
install(SCRIPT cmake/requirements.cmake COMPONENT tarball EXCLUDE_FROM_ALL)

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
    -DENCPREP_HOMEPAGE=${ENCPREP_HOMEPAGE}
  # The linker stamps the programs with SOURCE_DATE_EPOCH, not the clock.
  BUILD_COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${ENCPREP_SOURCE_DATE_EPOCH}
    ${CMAKE_COMMAND} --build <BINARY_DIR>
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)

execute_process(COMMAND dpkg --print-architecture
  OUTPUT_VARIABLE deb_architecture OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

set(CPACK_GENERATOR TGZ DEB ZIP)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGE_VERSION ${ENCPREP_VERSION})
set(CPACK_PACKAGE_VENDOR "the encprep developers")
set(CPACK_PACKAGE_CONTACT "${ENCPREP_MAINTAINER}")
# The .deb's Homepage field; none while the project has no home page.
set(CPACK_PACKAGE_HOMEPAGE_URL "${ENCPREP_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION "\
encprep reads a job list (input file, trim value and output file per line)
and three templates in the folder it is started in, and writes a video and
an audio script for every job, with placeholders replaced by the job's
values, and enc.bat, a Windows batch file with one call line per job.
encprep-check tells what a run in a folder would write and what is wrong;
encprep-run runs the jobs of that enc.bat, one encoder process each.")
set(CPACK_STRIP_FILES ON)
# Read by cmake/cpack-generator.cmake and cmake/sha256sums.cmake.
set(CPACK_ENCPREP_LINUX_BUILD ${CMAKE_BINARY_DIR})
set(CPACK_ENCPREP_WIN64_BUILD ${CMAKE_BINARY_DIR}/win64)
set(CPACK_ENCPREP_SOURCE_DATE_EPOCH ${ENCPREP_SOURCE_DATE_EPOCH})
set(CPACK_ENCPREP_TGZ_NAME ${PROJECT_NAME}-${ENCPREP_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_ENCPREP_ZIP_NAME ${PROJECT_NAME}-${ENCPREP_VERSION}-win64)
set(CPACK_DEBIAN_PACKAGE_VERSION ${ENCPREP_DEB_VERSION})
set(CPACK_DEBIAN_FILE_NAME ${PROJECT_NAME}_${ENCPREP_DEB_VERSION}_${deb_architecture}.deb)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_architecture})
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack-generator.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/sha256sums.cmake)
include(CPack)

enable_testing()
add_subdirectory(tests/package)
