# Helpers of the package tests, cmake -P scripts that end with an error
# message when a check fails.

# An empty folder DIR.
function(fresh_folder dir)
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}")
endfunction()

# Fails unless the files under DIR, relative to it, are EXPECTED (any order).
function(expect_files dir)
  file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${dir}" "${dir}/*")
  set(expected ${ARGN})
  list(SORT found)
  list(SORT expected)
  if(NOT found STREQUAL expected)
    list(JOIN found "\n  " found)
    list(JOIN expected "\n  " expected)
    message(FATAL_ERROR "files under ${dir}:\n  ${found}\nexpected:\n  ${expected}")
  endif()
endfunction()

# Fails unless files A and B hold the same bytes.
function(expect_same_file a b)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${a}" "${b}" RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${a} differs from ${b}")
  endif()
endfunction()

# Fails unless FILE holds the bytes in HEX (two digits a byte). file(READ)
# without HEX would drop the CR of each CR LF.
function(expect_file_hex file hex)
  file(READ "${file}" found HEX)
  if(NOT found STREQUAL hex)
    message(FATAL_ERROR "${file} holds, in hex,\n${found}\nexpected\n${hex}")
  endif()
endfunction()

# Runs the command in ARGN in DIR, fails unless its exit status is 0, and sets
# OUT to what it printed on standard output.
function(run_in dir out)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${dir}"
    RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  if(NOT status STREQUAL "0")
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "in ${dir}: ${command}\nended with ${status}\n${stdout}${stderr}")
  endif()
  set(${out} "${stdout}" PARENT_SCOPE)
endfunction()

# The example kit's files.
set(example_files list template.a.avs template.bat template.v.avs)

# What the example writes besides enc.bat.
set(example_scripts 000000.v.avs 000001.v.avs 000002.v.avs 000000.a.avs 000001.a.avs 000002.a.avs)

# enc.bat as the example kit in SOURCE_DIR/examples makes it, in hex: the
# batch template with one call line per job of the example list in place of
# each marker. The replacing is done on bytes: with a space before each byte
# no match can start inside one.
function(example_enc_bat_hex out)
  string(JOIN "\r\n" calls
    [[call :ENCFUNC 000000.v.avs 000000.a.avs "E:\encoded\Holiday 2026 part 1.mkv"]]
    [[call :ENCFUNC 000001.v.avs 000001.a.avs "E:\encoded\Café Konzert – Zürich.mkv"]]
    [[call :ENCFUNC 000002.v.avs 000002.a.avs "E:\encoded\news.mkv"]]
    "")
  file(READ "${SOURCE_DIR}/examples/template.bat" template HEX)
  string(HEX "__ENCFUNC__" marker)
  string(HEX "${calls}" calls)
  foreach(bytes IN ITEMS template marker calls)
    string(REGEX REPLACE "(..)" " \\1" ${bytes} "${${bytes}}")
  endforeach()
  string(REPLACE "${marker}" "${calls}" bat "${template}")
  string(REPLACE " " "" bat "${bat}")
  set(${out} "${bat}" PARENT_SCOPE)
endfunction()
