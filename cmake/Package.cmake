# The download a Windows user takes: TemoHand-<version>-win64.zip (or -win32) with the program and a
# short readme, nothing else.  `cmake --build <dir> --target package`.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(TEMOHAND_ARCH win64)
else()
  set(TEMOHAND_ARCH win32)
endif()

install(TARGETS TemoHand RUNTIME DESTINATION . COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/readme.txt DESTINATION . COMPONENT program)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME TemoHand)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME TemoHand-${PROJECT_VERSION}-${TEMOHAND_ARCH})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_COMPONENTS_ALL program)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_OUTPUT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackConfig.cmake)
include(CPack)
