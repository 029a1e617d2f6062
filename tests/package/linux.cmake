# The .deb and the .tar.gz hold the same tree (under usr/ in the .deb), and
# the .tar.gz README.md, LICENSE, CHANGELOG.md and REQUIREMENTS at its top,
# REQUIREMENTS naming the newest glibc version its programs need; the .deb
# says its name and version; its encprep-check prints the project's version;
# the Homepage field, the manual pages and --help name the home page the
# build names, or none; and its encprep, started in a copy of the example kit from its documentation
# folder, writes the example's files.
# -DDEB= -DTGZ= -DTGZ_TOP= -DVERSION= -DDEB_VERSION= -DSOURCE_DIR= -DWORK= -DREADELF=
# -DHOMEPAGE=
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

fresh_folder("${WORK}")
file(MAKE_DIRECTORY "${WORK}/tgz")
run_in("${WORK}" ignored dpkg-deb -x "${DEB}" deb)
run_in("${WORK}/tgz" ignored ${CMAKE_COMMAND} -E tar xf "${TGZ}")

set(tree
  bin/encprep
  bin/encprep-check
  bin/encprep-run
  share/man/man1/encprep.1.gz
  share/man/man1/encprep-check.1.gz
  share/man/man1/encprep-run.1.gz
  share/doc/encprep/copyright
  share/doc/encprep/changelog.gz)
foreach(name IN LISTS example_files)
  list(APPEND tree share/doc/encprep/examples/${name})
endforeach()
list(TRANSFORM tree PREPEND usr/ OUTPUT_VARIABLE deb_tree)
expect_files("${WORK}/deb" ${deb_tree})
set(top_files README.md LICENSE CHANGELOG.md)
list(TRANSFORM tree PREPEND ${TGZ_TOP}/ OUTPUT_VARIABLE tgz_tree)
foreach(name IN LISTS top_files ITEMS REQUIREMENTS)
  list(APPEND tgz_tree ${TGZ_TOP}/${name})
endforeach()
expect_files("${WORK}/tgz" ${tgz_tree})
foreach(path IN LISTS tree)
  expect_same_file("${WORK}/deb/usr/${path}" "${WORK}/tgz/${TGZ_TOP}/${path}")
endforeach()
foreach(name IN LISTS top_files)
  expect_same_file("${WORK}/tgz/${TGZ_TOP}/${name}" "${SOURCE_DIR}/${name}")
endforeach()

# The glibc versions the programs need, as readelf lists them.
set(needed 0)
foreach(program encprep encprep-check encprep-run)
  run_in("${WORK}" versions "${READELF}" --version-info "${WORK}/tgz/${TGZ_TOP}/bin/${program}")
  string(REGEX MATCHALL "Name: GLIBC_[0-9.]+" versions "${versions}")
  foreach(version IN LISTS versions)
    string(REPLACE "Name: GLIBC_" "" version "${version}")
    if(version VERSION_GREATER needed)
      set(needed ${version})
    endif()
  endforeach()
endforeach()
file(READ "${WORK}/tgz/${TGZ_TOP}/REQUIREMENTS" requirements)
if(NOT needed OR NOT requirements MATCHES "^${TGZ_TOP} runs on Linux with\n- glibc ${needed} or later ")
  message(FATAL_ERROR "the programs need glibc ${needed}; REQUIREMENTS says:\n${requirements}")
endif()

set(doc "${WORK}/deb/usr/share/doc/encprep")
expect_same_file("${doc}/copyright" "${SOURCE_DIR}/LICENSE")
foreach(name IN LISTS example_files)
  expect_same_file("${doc}/examples/${name}" "${SOURCE_DIR}/examples/${name}")
endforeach()

run_in("${WORK}" fields dpkg-deb --field "${DEB}" Package Version)
if(NOT fields STREQUAL "Package: encprep\nVersion: ${DEB_VERSION}\n")
  message(FATAL_ERROR "control fields of ${DEB}:\n${fields}")
endif()
run_in("${WORK}" printed "${WORK}/deb/usr/bin/encprep-check" --version)
if(NOT printed STREQUAL "encprep-check ${VERSION}\n")
  message(FATAL_ERROR "encprep-check --version printed \"${printed}\"")
endif()

# The home page the build names (HOMEPAGE), in the .deb's Homepage field,
# the manual pages and --help; when it names none, none of them names one.
run_in("${WORK}" field dpkg-deb --field "${DEB}" Homepage)
string(STRIP "${field}" field) # a missing field prints an empty line
set(places "the Homepage field:${field}")
foreach(page encprep encprep-check encprep-run)
  run_in("${WORK}" text gzip -dc "${WORK}/deb/usr/share/man/man1/${page}.1.gz")
  string(REGEX MATCHALL "\n\\.UR [^\n]*" urls "${text}")
  string(APPEND places "\n${page}.1:${urls}")
endforeach()
foreach(program encprep-check encprep-run)
  run_in("${WORK}" help "${WORK}/deb/usr/bin/${program}" --help)
  string(REGEX MATCHALL "\n(Home page|Report bugs): [^\n]*" lines "${help}")
  string(APPEND places "\n${program} --help:${lines}")
endforeach()
set(expected "the Homepage field:")
if(HOMEPAGE)
  string(APPEND expected "${HOMEPAGE}")
  set(urls "\n.UR ${HOMEPAGE};\n.UR ${HOMEPAGE}/issues")
  set(lines "\nHome page: ${HOMEPAGE};\nReport bugs: ${HOMEPAGE}/issues")
else()
  set(urls "")
  set(lines "")
endif()
foreach(page encprep encprep-check encprep-run)
  string(APPEND expected "\n${page}.1:${urls}")
endforeach()
foreach(program encprep-check encprep-run)
  string(APPEND expected "\n${program} --help:${lines}")
endforeach()
if(NOT places STREQUAL expected)
  message(FATAL_ERROR "the home page \"${HOMEPAGE}\" is named as\n${places}\nexpected\n${expected}")
endif()

# The example as the manual page tells a user to run it.
file(COPY "${doc}/examples/" DESTINATION "${WORK}/run")
run_in("${WORK}/run" printed "${WORK}/deb/usr/bin/encprep")
if(NOT printed STREQUAL "")
  message(FATAL_ERROR "encprep printed \"${printed}\"")
endif()
expect_files("${WORK}/run" ${example_files} ${example_scripts} enc.bat)
example_enc_bat_hex(bat)
expect_file_hex("${WORK}/run/enc.bat" "${bat}")
