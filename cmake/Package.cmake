# The download a Windows user takes: TemoHand-<version>-win64.zip (or -win32) with the program and a
# short readme, nothing else.  `cmake --build <dir> --target package` writes it into the build
# folder with SHA256SUMS beside it. scripts/make-zip.py gives the zip fixed times and order, so one
# commit gives the same zip wherever it is built.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(TEMOHAND_ARCH win64)
else()
  set(TEMOHAND_ARCH win32)
endif()

install(TARGETS TemoHand RUNTIME DESTINATION . COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/readme.txt DESTINATION . COMPONENT program)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
# Build folders packed by CPack before still hold its configuration, which reserves the name.
file(REMOVE ${CMAKE_BINARY_DIR}/CPackConfig.cmake ${CMAKE_BINARY_DIR}/CPackSourceConfig.cmake)
set(TEMOHAND_ZIP ${CMAKE_BINARY_DIR}/TemoHand-${PROJECT_VERSION}-${TEMOHAND_ARCH}.zip)
add_custom_target(package
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/make-zip.py ${TEMOHAND_ZIP}
          $<TARGET_FILE:TemoHand> ${PROJECT_SOURCE_DIR}/packaging/readme.txt
  DEPENDS TemoHand ${PROJECT_SOURCE_DIR}/scripts/make-zip.py ${PROJECT_SOURCE_DIR}/packaging/readme.txt
  BYPRODUCTS ${TEMOHAND_ZIP} ${CMAKE_BINARY_DIR}/SHA256SUMS
  COMMENT "Packing ${TEMOHAND_ZIP}"
  VERBATIM)
