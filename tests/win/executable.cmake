# What Windows reads of the built TemoHand.exe before it runs it: its headers and its imports.
add_executable(test_executable ${CMAKE_CURRENT_LIST_DIR}/test_executable.cpp)
target_link_libraries(test_executable PRIVATE temohand_test_support imagehlp GTest::gtest_main)
temohand_add_gtest(test_executable TEST_PREFIX executable.)
