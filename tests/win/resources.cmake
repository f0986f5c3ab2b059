# Reads back what Windows and Explorer see of the program's resources: the test
# executable links the same resource object as TemoHand.exe.
add_executable(test_resources ${CMAKE_CURRENT_LIST_DIR}/test_resources.cpp)
target_link_libraries(test_resources PRIVATE temohand_resources temohand_test_support GTest::gtest_main version user32 gdi32)
temohand_add_gtest(test_resources TEST_PREFIX resources.)
