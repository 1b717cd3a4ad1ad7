# The file-type option dialogs, the comment and picture-information dialogs and the frame
# position dialog: their arithmetic and Exif reading without windows, the dialogs driven
# through their controls in both languages (screenshots in <work>/shots), on pictures
# written by exiftool and icotool; the cursor saved after a hot-spot change is read back
# by icotool (check_fdlg.sh).
pix_add_test(skfdlg_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fdlg_info_test.cpp ${CMAKE_CURRENT_LIST_DIR}/fdlg_dlg_test.cpp
          ${PROJECT_SOURCE_DIR}/app/shell/tests/shell_fixture.cpp $<TARGET_OBJECTS:skresources>
  LIBS skshell)
if(TARGET skfdlg_test)
  target_include_directories(skfdlg_test PRIVATE ${PROJECT_SOURCE_DIR}/app/shell/tests)
endif()
if(PIX_BUILD_TESTS)
  set_property(TEST skfdlg_test APPEND PROPERTY ENVIRONMENT LANG=ja_JP.UTF-8)
  add_test(NAME skfdlg_fixtures
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/make_fdlg_fixtures.sh ${PIX_TEST_DIR}/skfdlg_test.work/in)
  set_tests_properties(skfdlg_fixtures PROPERTIES FIXTURES_SETUP skfdlg_fixtures)
  set_tests_properties(skfdlg_test PROPERTIES FIXTURES_REQUIRED skfdlg_fixtures FIXTURES_SETUP skfdlg_written)
  add_test(NAME skfdlg_check
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/check_fdlg.sh ${PIX_TEST_DIR}/skfdlg_test.work/out)
  set_tests_properties(skfdlg_check PROPERTIES FIXTURES_REQUIRED skfdlg_written)
endif()
