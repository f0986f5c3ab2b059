# Compiler and linker flags shared by every target.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Werror)

if(TEMOHAND_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(WIN32)
  # Unicode Win32 API, no min/max macros, Windows 7 as the floor.
  add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601)
  # The headers say Windows 7 (6.1), as the program needs; an older subsystem version makes Windows
  # apply its compatibility behaviour to the program (the window frame's metrics among it).
  add_link_options(-Wl,--major-os-version,6,--minor-os-version,1,--major-subsystem-version,6,--minor-subsystem-version,1)
  # Everything static, so the executable runs on a bare Windows machine.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_options(-ffunction-sections -fdata-sections)
  add_link_options(-Wl,--gc-sections $<$<CONFIG:MinSizeRel,Release>:-s>)
  # One commit gives the same bytes wherever it is built: no link time stamp (ld computes the PE
  # checksum from the content), and file names relative to the source and build folders. The
  # build folder comes last: it may lie inside the source folder, and the last matching map wins.
  add_link_options(-Wl,--no-insert-timestamp)
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/= -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
endif()
