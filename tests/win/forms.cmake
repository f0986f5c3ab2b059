# The form layer and the key code picker on real windows. The executables link the program's
# resources, so that they run with its manifest (per-monitor DPI awareness, common controls 6).
add_executable(test_forms ${CMAKE_CURRENT_LIST_DIR}/test_forms.cpp)
target_link_libraries(test_forms PRIVATE temohand_forms temohand_resources GTest::gtest_main)
temohand_add_gtest(test_forms TEST_PREFIX forms.)

add_executable(test_keycode ${CMAKE_CURRENT_LIST_DIR}/test_keycode.cpp)
target_link_libraries(test_keycode PRIVATE temohand_controls temohand_resources GTest::gtest_main)
temohand_add_gtest(test_keycode TEST_PREFIX forms.)

# The same tests once more in a Wine prefix of their own set to 144 dpi (Wine reads LogPixels
# when a program starts), so that every size is checked scaled as well.
set(TEMOHAND_FORMS_144DPI_HOME ${CMAKE_BINARY_DIR}/wine-forms-144dpi)
function(temohand_add_144dpi_run target)
  add_test(NAME forms.At144Dpi.${target}
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh ${TEMOHAND_FORMS_144DPI_HOME} $<TARGET_FILE:${target}>)
  set_tests_properties(forms.At144Dpi.${target} PROPERTIES
    ENVIRONMENT "TEMOHAND_WINE_REG=${CMAKE_CURRENT_FUNCTION_LIST_DIR}/forms_144dpi.reg;TEMOHAND_EXPECT_DPI=144"
    FIXTURES_REQUIRED forms_144dpi ${ARGN})
endfunction()
temohand_add_144dpi_run(test_forms)
temohand_add_144dpi_run(test_keycode)
add_test(NAME forms.At144Dpi.stop COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh ${TEMOHAND_FORMS_144DPI_HOME} --stop)
set_tests_properties(forms.At144Dpi.stop PROPERTIES FIXTURES_CLEANUP forms_144dpi)
