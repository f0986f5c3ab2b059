# End to end: the built TemoHand.exe started from a folder of its own and driven from another
# process, with the stand-in companion as the companion. Hotkeys and the foreground are
# system-wide, so every such test holds the lock the other hotkey tests take.
add_executable(test_e2e ${CMAKE_CURRENT_LIST_DIR}/test_e2e.cpp)
target_link_libraries(test_e2e PRIVATE temohand_test_support temohand_keys GTest::gtest_main)
temohand_add_gtest(test_e2e TEST_PREFIX e2e. PROPERTIES RESOURCE_LOCK temohand_hotkeys)

# Presses keys for scripts/run.sh and finds the setup window for scripts/run.sh --setup-shot.
add_executable(e2e_tool ${CMAKE_CURRENT_LIST_DIR}/e2e_tool.cpp)
target_link_libraries(e2e_tool PRIVATE temohand_test_support shell32)

# DLLs planted beside the agent and in its current folder under the names of those it loads, with
# Wine told to prefer them to its own, through a whole run.
add_executable(test_planted_dlls ${CMAKE_CURRENT_LIST_DIR}/test_planted_dlls.cpp)
target_link_libraries(test_planted_dlls PRIVATE temohand_test_support temohand_keys GTest::gtest_main)
temohand_add_gtest(test_planted_dlls TEST_PREFIX e2e. PROPERTIES RESOURCE_LOCK temohand_hotkeys)
