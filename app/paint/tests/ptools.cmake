# The shape, spline and pen tools with their previews, on real edit views in the shell's
# main window: gestures through the handlers against the drawing engine's bytes, previews
# on screen against the committed picture, and one run with real X input (xdotool) whose
# saved file ImageMagick reads back.
if(PIX_BUILD_TESTS)
  pix_add_test(skptools_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ptools_test.cpp ${CMAKE_CURRENT_LIST_DIR}/ptools_input_test.cpp
            ${PROJECT_SOURCE_DIR}/app/views/tests/view_test_util.cpp
            ${PROJECT_SOURCE_DIR}/app/shell/tests/shell_fixture.cpp $<TARGET_OBJECTS:skresources>
    LIBS skshell winmm)
  target_include_directories(skptools_test PRIVATE ${PROJECT_SOURCE_DIR}/app/views ${PROJECT_SOURCE_DIR}/app/views/tests
    ${PROJECT_SOURCE_DIR}/app/shell/tests ${PROJECT_SOURCE_DIR}/support/util/tests)
  target_compile_options(skptools_test PRIVATE -Wno-missing-field-initializers)
  # (it moves the real pointer and takes screenshots: nothing else may run beside it)
  set_tests_properties(skptools_test PROPERTIES RESOURCE_LOCK pix_display_input RUN_SERIAL TRUE)
  add_dependencies(skptools_test fmtNONE fmtbmp fmtgif)
endif()
