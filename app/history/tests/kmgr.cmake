# The frame manager: its list operations and grid geometry as tables (no windows), and the
# dialog, grid and command pad driven in both languages, with real X input (xdotool) for
# the drag that reorders frames.
pix_add_test(skkmgr_list_test SOURCES tests/kmgr_list_test.cpp LIBS skshell)
if(PIX_BUILD_TESTS)
  pix_add_test(skkmgr_dlg_test
    SOURCES tests/kmgr_dlg_test.cpp ${PROJECT_SOURCE_DIR}/app/shell/tests/shell_fixture.cpp
            $<TARGET_OBJECTS:skresources>
    LIBS skshell)
  target_include_directories(skkmgr_dlg_test PRIVATE ${PROJECT_SOURCE_DIR}/app/shell/tests)
  set_property(TEST skkmgr_dlg_test APPEND PROPERTY ENVIRONMENT LANG=ja_JP.UTF-8)
  set_property(TEST skkmgr_dlg_test APPEND PROPERTY RESOURCE_LOCK pix_display_input)
  # The reorder with real input runs alone: in a full run another test's window over the
  # dialog took the clicks. The rest of the program runs beside the other tests.
  set_property(TEST skkmgr_dlg_test APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-*WithTheMouse")
  string(REPLACE "/" "\\" kmgr_winepath "Z:${PIX_OUT_DIR}")
  add_test(NAME skkmgr_input_test COMMAND skkmgr_dlg_test --gtest_color=no --gtest_filter=*WithTheMouse
           WORKING_DIRECTORY ${PIX_TEST_DIR})
  set_tests_properties(skkmgr_input_test PROPERTIES
    ENVIRONMENT "WINEPATH=${kmgr_winepath};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=;LANG=ja_JP.UTF-8"
    TIMEOUT 600 RUN_SERIAL TRUE RESOURCE_LOCK pix_display_input)
endif()
