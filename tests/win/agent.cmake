# The setup window in-process. Its tests use the settings file beside the test executable and
# system-wide hotkeys, so they hold the lock "temohand_hotkeys" (for other tests that press or
# register hotkeys, too).
if(TARGET temohand_setup AND TARGET stand_in_companion)
  add_executable(test_setup_window ${CMAKE_CURRENT_LIST_DIR}/test_setup_window.cpp)
  target_link_libraries(test_setup_window PRIVATE temohand_setup temohand_resources GTest::gtest_main)
  target_compile_definitions(test_setup_window PRIVATE TEMOHAND_TEST_COMPANION="$<TARGET_FILE:stand_in_companion>")
  add_dependencies(test_setup_window stand_in_companion)
  temohand_add_gtest(test_setup_window TEST_PREFIX forms. PROPERTIES RESOURCE_LOCK temohand_hotkeys)
  if(COMMAND temohand_add_144dpi_run)
    temohand_add_144dpi_run(test_setup_window RESOURCE_LOCK temohand_hotkeys)
  endif()
endif()
