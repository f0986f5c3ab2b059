# The companion toggle, driven against the stand-in companion in other processes.
add_executable(test_companion ${CMAKE_CURRENT_LIST_DIR}/test_companion.cpp)
target_link_libraries(test_companion PRIVATE temohand_companion temohand_test_support shell32 GTest::gtest_main)
temohand_add_gtest(test_companion TEST_PREFIX companion. NO_PRETTY_VALUES)
