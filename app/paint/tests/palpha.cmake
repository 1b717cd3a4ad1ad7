# The transparency tools on real edit views in the shell's main window: gestures through
# the handlers against the drawing engine's plane bytes with one undo, the grey previews
# on screen against the engine's grey shapes at 100 % and 400 %, the pen's pointer outline
# and a drag that follows the pointer into a second view.
if(PIX_BUILD_TESTS)
  pix_add_test(skpalpha_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/palpha_test.cpp
            ${PROJECT_SOURCE_DIR}/app/views/tests/view_test_util.cpp
            ${PROJECT_SOURCE_DIR}/app/shell/tests/shell_fixture.cpp $<TARGET_OBJECTS:skresources>
    LIBS skshell)
  target_include_directories(skpalpha_test PRIVATE ${PROJECT_SOURCE_DIR}/app/views ${PROJECT_SOURCE_DIR}/app/views/tests
    ${PROJECT_SOURCE_DIR}/app/shell ${PROJECT_SOURCE_DIR}/app/shell/tests ${PROJECT_SOURCE_DIR}/support/util/tests)
  target_compile_options(skpalpha_test PRIVATE -Wno-missing-field-initializers)
  # (it moves the pointer and reads the screen: no other test's window may lie over its views)
  set_tests_properties(skpalpha_test PROPERTIES RESOURCE_LOCK pix_display_input RUN_SERIAL TRUE)
  add_dependencies(skpalpha_test fmtNONE fmtbmp)
endif()
