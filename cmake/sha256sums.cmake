# Run by cpack after each generator: SHA256SUMS lists the packages of this
# version beside it, so after the last generator it has them all. The package
# just made still lies in cpack's staging folder, the earlier ones are in place.
set(sums "")
foreach(name IN ITEMS ${CPACK_ENCPREP_TGZ_NAME}.tar.gz ${CPACK_DEBIAN_FILE_NAME} ${CPACK_ENCPREP_ZIP_NAME}.zip)
  set(path "${CPACK_PACKAGE_DIRECTORY}/${name}")
  foreach(made IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(made_name "${made}" NAME)
    if(made_name STREQUAL name)
      set(path "${made}")
    endif()
  endforeach()
  if(EXISTS "${path}")
    file(SHA256 "${path}" hash)
    string(APPEND sums "${hash}  ${name}\n")
  endif()
endforeach()
file(WRITE "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS" "${sums}")
