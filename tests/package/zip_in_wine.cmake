# Unpacked where a user would, the zip's example runs: encprep-check.exe finds
# no error in the example folder (only warnings that its recordings on D: are
# not on this computer), encprep.exe started there (as a
# double-click does) writes the example's files, and the enc.bat it wrote runs
# in the command interpreter and calls :ENCFUNC once per job, which the
# example's batch template records in jobs.log.
# -DZIP= -DTOP= -DVERSION= -DWORK= ; runs under the wine fixture.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

fresh_folder("${WORK}")
run_in("${WORK}" ignored ${CMAKE_COMMAND} -E tar xf "${ZIP}")
set(example "${WORK}/${TOP}/example")

run_in("${example}" printed wine ../encprep-check.exe --version)
string(REPLACE "\r\n" "\n" printed "${printed}")
if(NOT printed STREQUAL "encprep-check ${VERSION}\n")
  message(FATAL_ERROR "encprep-check.exe --version printed \"${printed}\"")
endif()
run_in("${example}" printed wine ../encprep-check.exe)
if(NOT printed MATCHES "\n0 errors, [0-9]+ warnings?: a run would succeed")
  message(FATAL_ERROR "encprep-check.exe on the example printed:\n${printed}")
endif()

run_in("${example}" printed wine encprep.exe)
expect_files("${example}" encprep.exe ${example_files} ${example_scripts} enc.bat)

run_in("${example}" printed wine cmd /c enc.bat)
file(READ "${example}/jobs.log" log)
string(REPLACE "\n" "" unterminated "${log}")
string(LENGTH "${log}" with)
string(LENGTH "${unterminated}" without)
math(EXPR lines "${with} - ${without}")
if(NOT lines EQUAL 3)
  message(FATAL_ERROR "jobs.log has ${lines} lines, not one per job:\n${log}")
endif()
