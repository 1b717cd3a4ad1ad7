# The attribute bar, the colour tables and their colour file, the option panels and the
# transparency settings: pure parts called directly, windows inside the shell's main
# window (screenshots in both languages under skattr_test.work/shots for a person to look at).
if(PIX_BUILD_TESTS)
  pix_add_test(skattr_test
    SOURCES tests/attr_test.cpp ${PROJECT_SOURCE_DIR}/app/shell/tests/shell_fixture.cpp
            $<TARGET_OBJECTS:skresources>
    LIBS skshell)
  target_include_directories(skattr_test PRIVATE ${PROJECT_SOURCE_DIR}/app/shell/tests
                             ${PROJECT_SOURCE_DIR}/app/shell ${PROJECT_SOURCE_DIR}/app/paint)
  set_property(TEST skattr_test APPEND PROPERTY ENVIRONMENT LANG=ja_JP.UTF-8)
endif()
