# One Wine prefix set to 144 dpi (Wine reads LogPixels when a program starts), shared by every
# test that checks its sizes scaled; a prefix of its own keeps the other tests at 96. A test run
# there finds the DPI to expect in TEMOHAND_EXPECT_DPI.
#   temohand_add_144dpi_test(NAME <test> TARGET <executable> [ARGS <argument>...]
#                            [PROPERTIES <property> <value>...])
set(TEMOHAND_144DPI_HOME ${CMAKE_BINARY_DIR}/wine-144dpi)

function(temohand_add_144dpi_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;TARGET" "ARGS;PROPERTIES")
  add_test(NAME ${arg_NAME}
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh ${TEMOHAND_144DPI_HOME} $<TARGET_FILE:${arg_TARGET}> ${arg_ARGS})
  set_tests_properties(${arg_NAME} PROPERTIES
    ENVIRONMENT "TEMOHAND_WINE_REG=${CMAKE_CURRENT_FUNCTION_LIST_DIR}/144dpi.reg;TEMOHAND_EXPECT_DPI=144"
    FIXTURES_REQUIRED temohand_144dpi
    ${arg_PROPERTIES})
endfunction()

add_test(NAME dpi.At144Dpi.stop COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh ${TEMOHAND_144DPI_HOME} --stop)
set_tests_properties(dpi.At144Dpi.stop PROPERTIES FIXTURES_CLEANUP temohand_144dpi)
