# The zip holds one folder with the two programs, README.txt and LICENSE.txt
# for Notepad, and the example kit with its own encprep.exe; the programs
# import only system DLLs and carry the project's version in their version
# resource.
# -DZIP= -DTOP= -DVERSION= -DSOURCE_DIR= -DWORK= -DOBJDUMP= -DWINDRES=
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

fresh_folder("${WORK}")
run_in("${WORK}" ignored ${CMAKE_COMMAND} -E tar xf "${ZIP}")
set(expected encprep.exe encprep-check.exe README.txt LICENSE.txt example/encprep.exe)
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

# The text with CR LF line ends after a UTF-8 byte order mark.
string(ASCII 239 187 191 bom)
foreach(pair IN ITEMS README.md:README.txt LICENSE:LICENSE.txt)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 source)
  list(GET pair 1 shipped)
  file(READ "${SOURCE_DIR}/${source}" text)
  string(REPLACE "\n" "\r\n" text "${text}")
  string(HEX "${bom}${text}" text)
  expect_file_hex("${top}/${shipped}" "${text}")
endforeach()

string(REPLACE "." ", " numeric_version "${VERSION}")
foreach(program IN ITEMS encprep encprep-check)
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
