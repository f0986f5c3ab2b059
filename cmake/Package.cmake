# The download a Windows user takes: TemoHand-<version>-win64.zip (or -win32) with the program, a
# short readme and the licence, nothing else.  `cmake --build <dir> --target package` writes it into the build
# folder with SHA256SUMS beside it. scripts/make-zip.py gives the zip fixed times and order, so one
# commit gives the same zip wherever it is built.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(TEMOHAND_ARCH win64)
else()
  set(TEMOHAND_ARCH win32)
endif()

# The readme stays UTF-8 with a byte order mark and CR LF line ends: Notepad before
# Windows 10 reads only CR LF. An editor that rewrote it stops the configuration here.
file(READ ${PROJECT_SOURCE_DIR}/packaging/readme.txt TEMOHAND_README HEX)
# After the mark, byte by byte: CR LF, or any byte but CR and LF.
if(NOT TEMOHAND_README MATCHES "^efbbbf(0d0a|0[0-9bcef]|[1-9a-f][0-9a-f])*$")
  message(FATAL_ERROR "packaging/readme.txt must be UTF-8 with a byte order mark and CR LF line ends")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/readme.txt)

# The licence travels with the program, as LICENSE.txt in CR LF, which every Notepad opens.
set(TEMOHAND_LICENSE ${CMAKE_BINARY_DIR}/package/LICENSE.txt)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${TEMOHAND_LICENSE} @ONLY NEWLINE_STYLE CRLF)

install(TARGETS TemoHand RUNTIME DESTINATION . COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/readme.txt ${TEMOHAND_LICENSE} DESTINATION . COMPONENT program)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
# Build folders packed by CPack before still hold its configuration, which reserves the name.
file(REMOVE ${CMAKE_BINARY_DIR}/CPackConfig.cmake ${CMAKE_BINARY_DIR}/CPackSourceConfig.cmake)
set(TEMOHAND_ZIP ${CMAKE_BINARY_DIR}/TemoHand-${PROJECT_VERSION}-${TEMOHAND_ARCH}.zip)
add_custom_target(package
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/make-zip.py ${TEMOHAND_ZIP}
          $<TARGET_FILE:TemoHand> ${PROJECT_SOURCE_DIR}/packaging/readme.txt ${TEMOHAND_LICENSE}
  DEPENDS TemoHand ${PROJECT_SOURCE_DIR}/scripts/make-zip.py ${PROJECT_SOURCE_DIR}/packaging/readme.txt
          ${TEMOHAND_LICENSE}
  BYPRODUCTS ${TEMOHAND_ZIP} ${CMAKE_BINARY_DIR}/SHA256SUMS
  COMMENT "Packing ${TEMOHAND_ZIP}"
  VERBATIM)
