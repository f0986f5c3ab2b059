# Endurance: one agent driven through many hotkey presses and setup windows; what it holds
# afterwards must be what it held after warming up. Hotkeys are system-wide, so it holds the
# lock the other hotkey tests take.
add_executable(test_soak ${CMAKE_CURRENT_LIST_DIR}/test_soak.cpp)
target_link_libraries(test_soak PRIVATE temohand_test_support ntdll GTest::gtest_main)
temohand_add_gtest(test_soak TEST_PREFIX soak. PROPERTIES TIMEOUT 120 RESOURCE_LOCK temohand_hotkeys)
