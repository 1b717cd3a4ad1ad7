# The trim and distortion tools driven through their handlers on edit views inside the
# shell's main window. Crops are compared with ImageMagick's (convert -crop) and the
# stamped distortions with its perspective warps (make_trim_fixtures.py).
if(PIX_BUILD_TESTS)
  add_test(NAME sktrim_fixtures
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make_trim_fixtures.py ${PIX_TEST_DIR}/sktrim_test.work/fixtures)
  set_tests_properties(sktrim_fixtures PROPERTIES FIXTURES_SETUP sktrim_fixtures)
  pix_add_test(sktrim_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/trim_tool_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/distort_tool_test.cpp
            ${PROJECT_SOURCE_DIR}/app/shell/tests/shell_fixture.cpp $<TARGET_OBJECTS:skresources>
    LIBS skshell)
  target_include_directories(sktrim_test PRIVATE ${PROJECT_SOURCE_DIR}/app/shell/tests)
  set_tests_properties(sktrim_test PROPERTIES FIXTURES_REQUIRED sktrim_fixtures)
endif()
