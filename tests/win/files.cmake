# The Windows file calls' answers as the save reads them, the calls made to answer as Windows
# documents where Wine does not.
add_executable(test_files_win32 ${CMAKE_CURRENT_LIST_DIR}/test_files_win32.cpp)
target_link_libraries(test_files_win32 PRIVATE temohand_files temohand_test_shared GTest::gtest_main)
temohand_add_gtest(test_files_win32 TEST_PREFIX files.)
