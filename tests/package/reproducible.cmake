# Two package builds of one commit, in different folders, give the same
# packages: the files in SOURCE_DIR, uncommitted changes included, go to a
# clone of its commit in WORK, which the package preset configures (with the
# same home page, HOMEPAGE), builds and packs; its SHA256SUMS must be the one
# at SUMS.
# -DSOURCE_DIR= -DSUMS= -DWORK= -DHOMEPAGE=
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

fresh_folder("${WORK}")
set(copy "${WORK}/encprep")
run_in("${SOURCE_DIR}" commit git rev-parse HEAD)
string(STRIP "${commit}" commit)
run_in("${WORK}" ignored git clone --quiet --shared --no-checkout "${SOURCE_DIR}" encprep)
run_in("${copy}" ignored git checkout --quiet --detach ${commit})
run_in("${SOURCE_DIR}" files git ls-files --cached --others --exclude-standard)
string(REGEX MATCHALL "[^\n]+" files "${files}")
foreach(file IN LISTS files)
  if(EXISTS "${SOURCE_DIR}/${file}")
    get_filename_component(folder "${copy}/${file}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(COPY_FILE "${SOURCE_DIR}/${file}" "${copy}/${file}")
  else()
    file(REMOVE "${copy}/${file}")
  endif()
endforeach()

run_in("${copy}" ignored ${CMAKE_COMMAND} --preset package -DENCPREP_HOMEPAGE=${HOMEPAGE})
run_in("${copy}" ignored ${CMAKE_COMMAND} --build --preset package)
run_in("${copy}" ignored cpack --preset package)

file(READ "${SUMS}" first)
file(READ "${copy}/build/package/SHA256SUMS" second)
if(NOT first STREQUAL second)
  message(FATAL_ERROR "SHA256SUMS of the build in ${copy}:\n${second}\n"
    "differ from those of the first build:\n${first}")
endif()
string(REGEX MATCHALL "\n" lines "${first}")
list(LENGTH lines count)
if(NOT count EQUAL 3)
  message(FATAL_ERROR "SHA256SUMS lists ${count} packages, not 3:\n${first}")
endif()
message(STATUS "both builds:\n${first}")
file(REMOVE_RECURSE "${WORK}")
