# The floating selection, its edit commands, the copy buffer and the clipboard: on edit
# views in the shell's main window, with clipper.exe (a second program of ours on the same
# clipboard), xclip on the same display and real mouse input (xdotool).
if(PIX_BUILD_TESTS)
  add_executable(clipper ${CMAKE_CURRENT_SOURCE_DIR}/tests/clipper.cpp)
  set_target_properties(clipper PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PIX_TEST_DIR})
  target_link_libraries(clipper PRIVATE gdi32 user32)
  pix_add_test(sksel_test
    SOURCES tests/sel_test.cpp ${PROJECT_SOURCE_DIR}/app/shell/tests/shell_fixture.cpp
            $<TARGET_OBJECTS:skresources>
    LIBS skshell)
  add_dependencies(sksel_test clipper fmtNONE fmtbmp fmtgif)
  target_include_directories(sksel_test PRIVATE ${PROJECT_SOURCE_DIR}/app/shell/tests
                             ${PROJECT_SOURCE_DIR}/app/paint ${PROJECT_SOURCE_DIR}/testing)
  set_property(TEST sksel_test APPEND PROPERTY ENVIRONMENT LANG=ja_JP.UTF-8)
  set_tests_properties(sksel_test PROPERTIES RESOURCE_LOCK "clipboard;pix_display_input;zlvvm_mailboxes")
  # The select, drag, copy and paste with real input runs alone: another test's window
  # over the view would take the clicks. The rest of the program runs beside the others.
  # The test with xclip runs in a 64-bit prefix of its own (sksel_xclip_test below).
  set_property(TEST sksel_test APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-*RealMouse*:*Xclip*")
  string(REPLACE "/" "\\" sel_winepath "Z:${PIX_OUT_DIR}")
  add_test(NAME sksel_input_test COMMAND sksel_test --gtest_color=no --gtest_filter=*RealMouse*
           WORKING_DIRECTORY ${PIX_TEST_DIR})
  set_tests_properties(sksel_input_test PROPERTIES
    ENVIRONMENT "WINEPATH=${sel_winepath};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=;LANG=ja_JP.UTF-8"
    TIMEOUT 600 RUN_SERIAL TRUE RESOURCE_LOCK "clipboard;pix_display_input;zlvvm_mailboxes")
  # Wine bridges its clipboard and the X clipboard in its desktop process, which cannot run
  # under the 32-bit emulator. In a 64-bit prefix that process is a 64-bit program and runs
  # natively, while the test program stays a 32-bit one. The test command makes the prefix
  # (build/wineprefix64) and keeps a wineserver of its own for it (scripts/env.sh);
  # PIX_X_CLIPBOARD=1 makes a bridge that takes nothing from X a failure, not a skip.
  # (it takes 12-25 s; the emulator has been seen to hang it at its end)
  # (on the display the test command gives that prefix, PIX_DISPLAY64, where no desktop
  # process of the 32-bit session also answers for the X clipboard)
  add_test(NAME sksel_xclip_test
           COMMAND /bin/sh -c "DISPLAY=\${PIX_DISPLAY64:-\$DISPLAY} exec wine \"\$0\" \"\$@\""
                   $<TARGET_FILE:sksel_test> --gtest_color=no --gtest_filter=*Xclip*
           WORKING_DIRECTORY ${PIX_TEST_DIR})
  set_tests_properties(sksel_xclip_test PROPERTIES
    ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix64;WINEARCH=win64;WINEPATH=${sel_winepath};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=;LANG=ja_JP.UTF-8;PIX_X_CLIPBOARD=1"
    TIMEOUT 120 RESOURCE_LOCK "clipboard;pix_display_input;zlvvm_mailboxes")
endif()
