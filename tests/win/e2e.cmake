# End to end: the built TemoHand.exe started from a folder of its own and driven from another
# process, with the stand-in companion as the companion. Hotkeys and the foreground are
# system-wide, so every such test holds the lock the other hotkey tests take.
add_executable(test_e2e ${CMAKE_CURRENT_LIST_DIR}/test_e2e.cpp)
target_link_libraries(test_e2e PRIVATE temohand_test_support temohand_keys GTest::gtest_main)
temohand_add_gtest(test_e2e TEST_PREFIX e2e. PROPERTIES RESOURCE_LOCK temohand_hotkeys)

# The layout at the prefix's ordinary 96 dpi, then in a prefix of its own set to 144 dpi
# (Wine reads LogPixels when a program starts; a prefix of its own keeps the other tests at 96).
add_executable(test_e2e_layout ${CMAKE_CURRENT_LIST_DIR}/test_e2e_layout.cpp)
target_link_libraries(test_e2e_layout PRIVATE temohand_test_support GTest::gtest)
temohand_add_gtest(test_e2e_layout TEST_PREFIX e2e. PROPERTIES RESOURCE_LOCK temohand_hotkeys)

# Presses keys for scripts/run.sh and finds the setup window for scripts/screenshot.sh.
add_executable(e2e_tool ${CMAKE_CURRENT_LIST_DIR}/e2e_tool.cpp)
target_link_libraries(e2e_tool PRIVATE temohand_test_support shell32)

set(dpi_home ${CMAKE_BINARY_DIR}/wine-144dpi)
add_test(NAME e2e.Layout.At144Dpi
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh ${dpi_home} $<TARGET_FILE:test_e2e_layout> --expect-dpi=144)
add_test(NAME e2e.Layout.At144Dpi.stop COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh ${dpi_home} --stop)
set_tests_properties(e2e.Layout.At144Dpi PROPERTIES
  ENVIRONMENT "TEMOHAND_WINE_REG=${CMAKE_CURRENT_LIST_DIR}/e2e_144dpi.reg"
  FIXTURES_REQUIRED e2e_144dpi
  RESOURCE_LOCK temohand_hotkeys)
set_tests_properties(e2e.Layout.At144Dpi.stop PROPERTIES FIXTURES_CLEANUP e2e_144dpi)
