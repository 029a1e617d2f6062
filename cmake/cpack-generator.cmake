# Read by cpack once for each generator: the zip packs the Windows build, the
# .tar.gz and the .deb this one, the .tar.gz with its top files.
if(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_ENCPREP_WIN64_BUILD};encprep;ALL;/")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_ENCPREP_ZIP_NAME}")
elseif(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CPACK_ENCPREP_LINUX_BUILD};encprep;Unspecified;/"
    "${CPACK_ENCPREP_LINUX_BUILD};encprep;tarball;/")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_ENCPREP_TGZ_NAME}")
else()
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_ENCPREP_LINUX_BUILD};encprep;Unspecified;/")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_ENCPREP_TGZ_NAME}")
endif()
# The archives' and the .deb's file times: the commit's, as the package
# preset's configure step found it.
set(ENV{SOURCE_DATE_EPOCH} "${CPACK_ENCPREP_SOURCE_DATE_EPOCH}")
