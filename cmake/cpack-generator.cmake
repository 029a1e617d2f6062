# Read by cpack once for each generator: the zip packs the Windows build, the
# .tar.gz and the .deb this one.
if(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_ENCPREP_WIN64_BUILD};encprep;ALL;/")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_ENCPREP_ZIP_NAME}")
else()
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_ENCPREP_LINUX_BUILD};encprep;ALL;/")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_ENCPREP_TGZ_NAME}")
endif()
