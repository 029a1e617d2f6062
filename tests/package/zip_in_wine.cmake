# Unpacked where a user would, the zip's example runs as README.txt tells:
# encprep-check.exe in the example folder finds no error there (only warnings
# that its recordings on D: are not on this computer), encprep.exe started
# there (as a double-click does) writes the example's files, and the enc.bat
# it wrote runs in the command interpreter, which hands it to
# encprep-run.exe: with no encoder yet on its ENCODER line it runs no job,
# says which line to change, notes it in enc.log and ends with 2. Then every file and folder README.txt names is there.
# -DZIP= -DTOP= -DVERSION= -DWORK= -DSOURCE_DIR= ; runs under the wine fixture.
cmake_policy(VERSION 3.25) # a script starts with old policies: if(IN_LIST) needs this
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

fresh_folder("${WORK}")
run_in("${WORK}" ignored ${CMAKE_COMMAND} -E tar xf "${ZIP}")
set(example "${WORK}/${TOP}/example")
set(wine "${SOURCE_DIR}/tests/wine_run") # wine, starting again a start it failed

run_in("${example}" printed "${wine}" encprep-check.exe --version)
string(REPLACE "\r\n" "\n" printed "${printed}")
if(NOT printed STREQUAL "encprep-check ${VERSION}\n")
  message(FATAL_ERROR "encprep-check.exe --version printed \"${printed}\"")
endif()
run_in("${example}" printed "${wine}" encprep-check.exe)
# As shipped, ENCODER names no encoder on this computer: the verdict says
# what enc.bat would then do.
if(NOT printed MATCHES "\n0 errors, [0-9]+ warnings?: encprep would succeed, but enc.bat would fail every job: the encoder is not there")
  message(FATAL_ERROR "encprep-check.exe on the example printed:\n${printed}")
endif()

run_in("${example}" printed "${wine}" encprep.exe)
expect_files("${example}" encprep.exe encprep-check.exe encprep-run.exe ${example_files}
  ${example_scripts} enc.bat)

execute_process(COMMAND "${wine}" cmd /c enc.bat WORKING_DIRECTORY "${example}"
  RESULT_VARIABLE status OUTPUT_VARIABLE printed ERROR_VARIABLE errors INPUT_FILE /dev/null)
if(NOT status STREQUAL "2" OR NOT errors MATCHES "is not there: set ENCODER in template.bat")
  message(FATAL_ERROR "enc.bat without an encoder ended with ${status} and printed:\n${printed}${errors}")
endif()
file(READ "${example}/enc.log" log)
string(REPLACE "\r" "" log "${log}")
if(NOT log MATCHES "^[-0-9]+ [:0-9]+ no job ran: the encoder \"C:\\\\Program Files\\\\Encoder\\\\encoder.exe\" is not there: set ENCODER in template.bat[^\n]*\n$")
  message(FATAL_ERROR "enc.log after enc.bat without an encoder:\n${log}")
endif()
expect_files("${example}" encprep.exe encprep-check.exe encprep-run.exe ${example_files}
  ${example_scripts} enc.bat enc.log)

# Names README.txt gives: files by their extension, folders by a trailing
# backslash after a space or quote ("example\", not the parts of a path
# such as "D:\capture\news.ts").
file(GLOB_RECURSE held LIST_DIRECTORIES true RELATIVE "${WORK}/${TOP}" "${WORK}/${TOP}/*")
set(held_names "")
foreach(path IN LISTS held)
  get_filename_component(name "${path}" NAME)
  list(APPEND held_names "${name}")
endforeach()
file(READ "${WORK}/${TOP}/README.txt" readme)
string(REGEX MATCHALL "[A-Za-z0-9_.-]+\\.(exe|bat|txt|avs|log)" files "${readme}")
string(REGEX MATCHALL "[ \n\"][A-Za-z0-9_-]+\\\\" folders "${readme}")
string(REPLACE "\\" "/" folders "${folders}") # a backslash before ";" would join two
list(REMOVE_DUPLICATES files)
list(LENGTH files count)
if(count LESS 5 OR NOT folders)
  message(FATAL_ERROR "README.txt names only these files and folders: ${files} ${folders}")
endif()
# Files README.txt tells the user to make during the night, and the one
# the runner makes for a job's encoder messages when several run at once.
list(APPEND held_names shutdown.txt stop.txt enc.job-N.NAME.txt)
foreach(name IN LISTS files folders)
  string(REGEX REPLACE "[^A-Za-z0-9_.-]" "" bare "${name}")
  if(NOT bare IN_LIST held_names)
    message(FATAL_ERROR "README.txt names ${name}, which the unpacked zip, after the example "
      "ran, does not hold:\n${held}")
  endif()
endforeach()
