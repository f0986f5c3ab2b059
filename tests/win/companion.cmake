# The companion toggle, driven against the stand-in companion in other processes.
add_executable(test_companion ${CMAKE_CURRENT_LIST_DIR}/test_companion.cpp)
target_link_libraries(test_companion PRIVATE temohand_companion GTest::gtest_main)
target_compile_definitions(test_companion PRIVATE STAND_IN_COMPANION_EXE="$<TARGET_FILE:stand_in_companion>")
add_dependencies(test_companion stand_in_companion)
temohand_add_gtest(test_companion TEST_PREFIX companion. NO_PRETTY_VALUES)
