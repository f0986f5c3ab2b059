# The setup window in-process, at 96 dpi and at 144. Its tests use the settings file beside the
# test executable and system-wide hotkeys, so they hold the lock "temohand_hotkeys" (for other
# tests that press or register hotkeys, too).
add_executable(test_setup_window ${CMAKE_CURRENT_LIST_DIR}/test_setup_window.cpp)
target_link_libraries(test_setup_window PRIVATE temohand_setup temohand_resources temohand_test_support oleacc oleaut32 ole32 uuid GTest::gtest_main)
temohand_add_gtest(test_setup_window TEST_PREFIX agent. PROPERTIES RESOURCE_LOCK temohand_hotkeys)
temohand_add_144dpi_test(NAME agent.At144Dpi.test_setup_window TARGET test_setup_window
  PROPERTIES RESOURCE_LOCK temohand_hotkeys)

# The DLL search the agent sets at its start: probed by a program of its own that sets it the same
# way, and the calls that set it, with and without SetDefaultDllDirectories.
add_executable(test_dll_search ${CMAKE_CURRENT_LIST_DIR}/test_dll_search.cpp)
target_link_libraries(test_dll_search PRIVATE temohand_dll_search temohand_test_support GTest::gtest_main)
temohand_add_gtest(test_dll_search TEST_PREFIX agent.)
