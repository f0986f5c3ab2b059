# The form layer and the key code picker on real windows. The executables link the program's
# resources, so that they run with its manifest (per-monitor DPI awareness, common controls 6).
# Each runs again at 144 dpi, so that every size is checked scaled as well.
add_executable(test_forms ${CMAKE_CURRENT_LIST_DIR}/test_forms.cpp)
target_link_libraries(test_forms PRIVATE temohand_forms temohand_resources temohand_test_support GTest::gtest_main)
temohand_add_gtest(test_forms TEST_PREFIX forms.)
temohand_add_144dpi_test(NAME forms.At144Dpi.test_forms TARGET test_forms)

add_executable(test_keycode ${CMAKE_CURRENT_LIST_DIR}/test_keycode.cpp)
target_link_libraries(test_keycode PRIVATE temohand_controls temohand_resources temohand_test_support GTest::gtest_main)
temohand_add_gtest(test_keycode TEST_PREFIX forms.)
temohand_add_144dpi_test(NAME forms.At144Dpi.test_keycode TARGET test_keycode)
