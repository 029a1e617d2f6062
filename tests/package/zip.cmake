# The zip holds one folder with the three programs, README.txt and LICENSE.txt
# for Notepad (CR LF, short lines), and the example kit with its own copies
# of the programs; the programs import only system DLLs and carry the
# project's version in their version resource.
# -DZIP= -DTOP= -DVERSION= -DNUMERIC_VERSION= -DSOURCE_DIR= -DWORK= -DOBJDUMP= -DWINDRES=
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

fresh_folder("${WORK}")
run_in("${WORK}" ignored ${CMAKE_COMMAND} -E tar xf "${ZIP}")
set(expected encprep.exe encprep-check.exe encprep-run.exe README.txt LICENSE.txt
  example/encprep.exe example/encprep-check.exe example/encprep-run.exe)
foreach(name IN LISTS example_files)
  list(APPEND expected example/${name})
endforeach()
list(TRANSFORM expected PREPEND ${TOP}/)
expect_files("${WORK}" ${expected})

set(top "${WORK}/${TOP}")
foreach(name IN LISTS example_files)
  expect_same_file("${top}/example/${name}" "${SOURCE_DIR}/examples/${name}")
endforeach()
expect_same_file("${top}/example/encprep.exe" "${top}/encprep.exe")
expect_same_file("${top}/example/encprep-check.exe" "${top}/encprep-check.exe")
expect_same_file("${top}/example/encprep-run.exe" "${top}/encprep-run.exe")

# The text with CR LF line ends after a UTF-8 byte order mark.
string(ASCII 239 187 191 bom)
foreach(pair IN ITEMS cmake/windows/README.txt:README.txt LICENSE:LICENSE.txt)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 source)
  list(GET pair 1 shipped)
  file(READ "${SOURCE_DIR}/${source}" text)
  string(REPLACE "\n" "\r\n" text "${text}")
  string(HEX "${bom}${text}" text)
  expect_file_hex("${top}/${shipped}" "${text}")
endforeach()

# README.txt as Notepad shows it: every line ends with CR LF, none is wider
# than 100 bytes (characters, in its ASCII text).
file(READ "${top}/README.txt" text HEX)
string(REGEX REPLACE "(..)" " \\1" text "${text}")
string(REPLACE " 0d 0a" " crlf" text "${text}")
if(text MATCHES " 0[ad]")
  message(FATAL_ERROR "README.txt has a CR or LF outside a CR LF pair")
endif()
if(NOT text MATCHES " crlf$")
  message(FATAL_ERROR "README.txt's last line has no line end")
endif()
file(READ "${top}/README.txt" text)
string(REPEAT "[^\r\n]" 101 too_long) # CMake's regular expressions have no {101}
string(REGEX MATCH "[^\r\n]*${too_long}[^\r\n]*" long "${text}")
if(long)
  message(FATAL_ERROR "README.txt has a line over 100 bytes:\n${long}")
endif()

string(REPLACE "." ", " numeric_version "${NUMERIC_VERSION}")
foreach(program IN ITEMS encprep encprep-check encprep-run)
  set(exe "${top}/${program}.exe")
  run_in("${WORK}" headers "${OBJDUMP}" -p "${exe}")
  string(REGEX MATCHALL "DLL Name: [^\n]*" imports "${headers}")
  foreach(import IN LISTS imports)
    string(TOLOWER "${import}" import)
    if(NOT import MATCHES "^dll name: (kernel32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\\.dll$")
      message(FATAL_ERROR "${program}.exe imports a DLL that Windows does not bring: ${import}")
    endif()
  endforeach()
  if(NOT imports)
    message(FATAL_ERROR "no imports found in the headers of ${program}.exe:\n${headers}")
  endif()

  run_in("${WORK}" resource "${WINDRES}" -i "${exe}" -O rc)
  foreach(line IN ITEMS
      "FILEVERSION ${numeric_version}, 0"
      "PRODUCTVERSION ${numeric_version}, 0"
      "VALUE \"FileVersion\", \"${VERSION}\""
      "VALUE \"ProductVersion\", \"${VERSION}\""
      "VALUE \"ProductName\", \"encprep\""
      "VALUE \"OriginalFilename\", \"${program}.exe\""
      "VALUE \"FileDescription\", \""
      "VALUE \"LegalCopyright\", \"Copyright (c) 2026 the encprep developers")
    string(FIND "${resource}" "${line}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the version resource of ${program}.exe lacks '${line}':\n${resource}")
    endif()
  endforeach()
endforeach()
