# The setup window in-process, at 96 dpi and at 144. Its tests use the settings file beside the
# test executable and system-wide hotkeys, so they hold the lock "temohand_hotkeys" (for other
# tests that press or register hotkeys, too).
add_executable(test_setup_window ${CMAKE_CURRENT_LIST_DIR}/test_setup_window.cpp)
target_link_libraries(test_setup_window PRIVATE temohand_setup temohand_resources GTest::gtest_main)
target_compile_definitions(test_setup_window PRIVATE TEMOHAND_TEST_COMPANION="$<TARGET_FILE:stand_in_companion>")
add_dependencies(test_setup_window stand_in_companion)
temohand_add_gtest(test_setup_window TEST_PREFIX forms. PROPERTIES RESOURCE_LOCK temohand_hotkeys)
temohand_add_144dpi_test(NAME forms.At144Dpi.test_setup_window TARGET test_setup_window
  PROPERTIES RESOURCE_LOCK temohand_hotkeys)
