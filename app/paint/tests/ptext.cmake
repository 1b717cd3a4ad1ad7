# The fill tool, the colour pickers, the text tool and its font dialog, driven through
# their handlers on edit views inside the shell's main window, in both languages; what they
# commit is compared byte for byte with what the drawing engine draws for the same input.
if(PIX_BUILD_TESTS)
  pix_add_test(skptext_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ptext_test.cpp ${PROJECT_SOURCE_DIR}/app/shell/tests/shell_fixture.cpp
            $<TARGET_OBJECTS:skresources>
    LIBS skshell)
  target_include_directories(skptext_test PRIVATE ${PROJECT_SOURCE_DIR}/app/shell/tests)
  # (texts are Shift-JIS, as the program runs; the tests put the pointer on the views)
  set_property(TEST skptext_test APPEND PROPERTY ENVIRONMENT LANG=ja_JP.UTF-8)
  set_tests_properties(skptext_test PROPERTIES RESOURCE_LOCK "pix_display_input;zlvvm_mailboxes")
  add_dependencies(skptext_test fmtbmp fmtgif fmtNONE)
endif()
if(PIX_BUILD_TESTS AND TARGET glimmo_probe)
  # the picker, fill and text tools on the real program with X input; the saved file
  # against the engine's drawing of the same input (ptext_expect.exe)
  add_executable(ptext_expect ${CMAKE_CURRENT_LIST_DIR}/ptext_expect.cpp)
  set_target_properties(ptext_expect PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PIX_TEST_DIR})
  target_link_libraries(ptext_expect PRIVATE skshell)
  add_dependencies(ptext_expect glimmo_probe)
  add_test(NAME skptext_ui_test
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/ptext_ui_test.sh ${PIX_OUT_DIR} ${PIX_TEST_DIR})
  string(REPLACE "/" "\\" ptextoutwinepath "Z:${PIX_OUT_DIR}")
  set_tests_properties(skptext_ui_test PROPERTIES TIMEOUT 300 RESOURCE_LOCK "pix_display_input;zlvvm_mailboxes" RUN_SERIAL TRUE
    ENVIRONMENT "WINEPATH=${ptextoutwinepath};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
endif()
