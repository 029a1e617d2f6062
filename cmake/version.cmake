# The version every build shows, and the checks that keep a release honest.
#
# project(VERSION) holds the next (or, on a release commit, the current)
# release; ENCPREP_VERSION_SUFFIX marks the builds between releases, which
# project() cannot hold: "1.0.1-dev" until 1.0.1 is released. A release is a
# commit with an empty suffix, tagged v<version>; see docs/releasing.md.
set(ENCPREP_VERSION "${PROJECT_VERSION}${ENCPREP_VERSION_SUFFIX}")
# Debian sorts "~" before everything, so 1.0.1~dev comes before 1.0.1.
string(REPLACE "-" "~" ENCPREP_DEB_VERSION "${ENCPREP_VERSION}")

# CHANGELOG.md: the first version heading is "## Unreleased" between
# releases, and "## X.Y.Z (YYYY-MM-DD)" for this version in a release.
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md headings REGEX "^## ")
list(GET headings 0 top)
if(ENCPREP_VERSION_SUFFIX)
  if(NOT top STREQUAL "## Unreleased")
    message(FATAL_ERROR "version ${ENCPREP_VERSION} is not a release: CHANGELOG.md must begin "
      "with \"## Unreleased\", not \"${top}\"")
  endif()
elseif(NOT top MATCHES "^## ${PROJECT_VERSION} \\([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\\)$")
  message(FATAL_ERROR "version ${ENCPREP_VERSION} is a release: CHANGELOG.md must begin with "
    "\"## ${PROJECT_VERSION} (YYYY-MM-DD)\", not \"${top}\"")
endif()

# Built from a tagged commit, the tag must name this version, and this version
# must be a release. git is asked only in a checkout; a source archive has no
# tags to check.
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} tag --points-at HEAD --list "v*"
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE tags OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  string(REPLACE "\n" ";" tags "${tags}")
  foreach(tag IN LISTS tags)
    if(NOT tag STREQUAL "v${ENCPREP_VERSION}" OR ENCPREP_VERSION_SUFFIX)
      message(FATAL_ERROR "this commit is tagged ${tag}, but CMakeLists.txt gives version "
        "${ENCPREP_VERSION}: a release tag is v<version> on a commit whose version has no suffix")
    endif()
  endforeach()
endif()
