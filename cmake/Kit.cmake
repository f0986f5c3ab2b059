# The test kit: every Windows test program with the agent, the stand-in companion, the planting
# fixtures and one run-tests.cmd, zipped, so that a Windows machine with nothing installed runs them
# all:
# TemoHand-tests-<version>-win64.zip (or -win32), made by `cmake --build <dir> --target kit`.
# scripts/make-zip.py gives it fixed times and order, as the download. tests/kit holds the runner,
# the crash report every test program carries, and the runner's own check.

# A GoogleTest program of the Windows build: it goes into the kit, carries the crash report, and
# finds the agent, the stand-in and the planting fixtures beside itself, in its build folder as in
# the kit.
function(temohand_kit_program target)
  set_property(GLOBAL APPEND PROPERTY TEMOHAND_KIT_PROGRAMS ${target})
  target_link_libraries(${target} PRIVATE temohand_crash_report)
  get_target_property(folder ${target} BINARY_DIR)
  file(RELATIVE_PATH name ${CMAKE_BINARY_DIR} ${folder})
  string(MAKE_C_IDENTIFIER "temohand_programs_${name}" copies)
  if(NOT TARGET ${copies})
    add_custom_command(
      OUTPUT ${folder}/TemoHand.exe ${folder}/StandInCompanion.exe ${folder}/Planted.dll ${folder}/DllSearchProbe.exe
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:TemoHand> $<TARGET_FILE:stand_in_companion>
              $<TARGET_FILE:planted_dll> $<TARGET_FILE:dll_search_probe> ${folder}
      DEPENDS TemoHand stand_in_companion planted_dll dll_search_probe
      COMMENT "The agent, the stand-in and the planting fixtures beside the test programs in ${name}"
      VERBATIM)
    add_custom_target(${copies}
      DEPENDS ${folder}/TemoHand.exe ${folder}/StandInCompanion.exe ${folder}/Planted.dll ${folder}/DllSearchProbe.exe)
  endif()
  add_dependencies(${target} ${copies})
endfunction()

# Writes a run-tests.cmd that runs the programs named (file names beside it) with kit-runner.exe.
function(temohand_run_tests_script output)
  file(READ ${PROJECT_SOURCE_DIR}/tests/kit/run-tests.cmd.in script)
  list(JOIN ARGN " " programs)
  string(REPLACE "@PROGRAMS@" "${programs}" script "${script}")
  file(GENERATE OUTPUT ${output} CONTENT "${script}" NEWLINE_STYLE CRLF)
endfunction()

# The kit target, once every test program is known.
function(temohand_add_kit)
  get_property(targets GLOBAL PROPERTY TEMOHAND_KIT_PROGRAMS)
  set(names)
  set(files)
  foreach(target IN LISTS targets)
    list(APPEND names $<TARGET_FILE_NAME:${target}>)
    list(APPEND files $<TARGET_FILE:${target}>)
  endforeach()
  set(script ${CMAKE_BINARY_DIR}/kit/run-tests.cmd)
  temohand_run_tests_script(${script} ${names})
  # Notepad before Windows 10 reads only CR LF line ends.
  set(readme ${CMAKE_BINARY_DIR}/kit/readme.txt)
  configure_file(${PROJECT_SOURCE_DIR}/tests/kit/readme.txt ${readme} @ONLY NEWLINE_STYLE CRLF)
  set(zip ${CMAKE_BINARY_DIR}/TemoHand-tests-${PROJECT_VERSION}-${TEMOHAND_ARCH}.zip)
  add_custom_target(kit
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/make-zip.py --no-sums ${zip}
            ${script} ${readme} $<TARGET_FILE:kit_runner> $<TARGET_FILE:TemoHand> $<TARGET_FILE:stand_in_companion>
            $<TARGET_FILE:planted_dll> $<TARGET_FILE:dll_search_probe> ${files}
    DEPENDS ${targets} kit_runner TemoHand stand_in_companion planted_dll dll_search_probe ${script} ${readme}
            ${PROJECT_SOURCE_DIR}/scripts/make-zip.py
    BYPRODUCTS ${zip}
    COMMENT "Packing ${zip}"
    VERBATIM)
endfunction()
