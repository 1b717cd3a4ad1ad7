# pix_add_dll(NAME OUTPUT_NAME DEF file SOURCES ... LIBS ... [DIR folder])
# A DLL whose stdcall exports carry their plain names ("RasMalloc", not "RasMalloc@4").
# The .def file lists each stdcall export with its decoration (RasMalloc@4), so a wrong
# argument size fails the link; the DLL is linked with --kill-at, and its import library
# is made by dlltool -k so that callers' decorated references bind to the plain names.
#
# Every DLL gets an image base of its own, handed out in the order the DLLs are added, in
# a stretch of addresses that the platform's own DLLs leave free (they sit at 0x61500000
# and above, a few tiny resource ones at 0x10000000). A DLL whose preferred place is taken
# is relocated when it loads, which under the 32-bit emulator costs noticeably at every
# start-up (the linker's automatic bases had put several plug-ins onto system DLLs and onto
# each other). IMAGE_SLOT is the room kept for the DLL in MB (default 4); a DLL that
# outgrows its room overlaps the next one, which the image-base test reports.
#
# In the 64-bit benchmark build there is one calling convention and no decoration: the
# DLL is built from a copy of its .def with the decorations taken off.
set_property(GLOBAL PROPERTY PIX_NEXT_IMAGE_BASE_MB 1280)  # 0x50000000

# pix_strip_debug(TARGET): the module is linked without its debugging sections. The
# platform's loader reads every section of a module into memory (the sections are not
# aligned in the file for mapping), the debugging ones too: with them the program's
# start-up, which loads every plug-in, took about a tenth longer. Every shipped DLL and
# program gets it; the static libraries and the tests keep theirs.
function(pix_strip_debug name)
  target_link_options(${name} PRIVATE -Wl,--strip-debug)
endfunction()

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(PIX_DLLTOOL x86_64-w64-mingw32-dlltool)
else()
  set(PIX_DLLTOOL i686-w64-mingw32-dlltool)
endif()
function(pix_add_dll name)
  cmake_parse_arguments(A "" "OUTPUT_NAME;DEF;DIR;IMAGE_SLOT" "SOURCES;LIBS" ${ARGN})
  get_filename_component(deffile ${A_DEF} ABSOLUTE)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    file(READ ${deffile} deftext)
    string(REGEX REPLACE "([A-Za-z0-9_])@[0-9]+" "\\1" deftext "${deftext}")
    get_filename_component(defname ${deffile} NAME)
    set(deffile ${CMAKE_CURRENT_BINARY_DIR}/${name}_64/${defname})
    file(CONFIGURE OUTPUT ${deffile} CONTENT "${deftext}" @ONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${A_DEF})
    set(A_DEF ${deffile})
  endif()
  add_library(${name} SHARED ${A_SOURCES} ${A_DEF})
  if(NOT A_IMAGE_SLOT)
    set(A_IMAGE_SLOT 4)
  endif()
  get_property(base_mb GLOBAL PROPERTY PIX_NEXT_IMAGE_BASE_MB)
  math(EXPR next_mb "${base_mb} + ${A_IMAGE_SLOT}")
  if(next_mb GREATER 1557)  # 0x61500000
    message(FATAL_ERROR "pix_add_dll: no image base left below the system DLLs for ${name}")
  endif()
  set_property(GLOBAL PROPERTY PIX_NEXT_IMAGE_BASE_MB ${next_mb})
  math(EXPR base "${base_mb} * 1048576" OUTPUT_FORMAT HEXADECIMAL)
  target_link_options(${name} PRIVATE -Wl,--image-base,${base})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX "")
  if(A_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${A_OUTPUT_NAME})
  else()
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${name}.dll)
  endif()
  target_compile_options(${name} PRIVATE ${PIX_NOEXCEPT_FLAGS})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_link_options(${name} PRIVATE -Wl,--kill-at)
  pix_strip_debug(${name})
  if(A_DIR)
    # (a test DLL may share its file name with a shipped one: its import library must
    # not overwrite the shipped one's)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${A_DIR}
                          ARCHIVE_OUTPUT_DIRECTORY ${A_DIR}/lib)
  endif()
  get_target_property(dllname ${name} OUTPUT_NAME)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${PIX_DLLTOOL} -k --def ${deffile} --dllname ${dllname}
            --output-lib $<TARGET_LINKER_FILE:${name}>
    VERBATIM)
  # A shipped DLL's export table is checked against its .def: plain names only, nothing
  # decorated, nothing missing. (A DLL built into a folder of its own is a test's, never
  # shipped.)
  if(PIX_BUILD_TESTS AND NOT A_DIR)
    string(TOLOWER ${name} lname)
    add_test(NAME ${lname}_exports
      COMMAND ${PROJECT_SOURCE_DIR}/rastercore/tests/check_exports.sh $<TARGET_FILE:${name}> ${deffile})
  endif()
endfunction()

# pix_add_test(NAME SOURCES ... LIBS ... [DIR folder])
# A GoogleTest program run under Wine by CTest. It runs from its own folder; PATH-like
# WINEPATH points at the output folder so it finds the shipped DLLs.
function(pix_add_test name)
  if(NOT PIX_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "DIR" "SOURCES;LIBS" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR ${PIX_TEST_DIR})
  endif()
  add_executable(${name} ${A_SOURCES} ${PROJECT_SOURCE_DIR}/testing/quietdebugger.cpp
                 ${PROJECT_SOURCE_DIR}/testing/desktopguard.cpp)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${A_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} pixtestutil gtest gtest_main)
  # The test's own source folder and the output folder, as Wine paths.
  target_compile_definitions(${name} PRIVATE
    PIX_TEST_SRC_DIR="Z:${CMAKE_CURRENT_SOURCE_DIR}"
    PIX_OUT_DIR="Z:${PIX_OUT_DIR}")
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no WORKING_DIRECTORY ${A_DIR})
  string(REPLACE "/" "\\" winepath "Z:${PIX_OUT_DIR}")
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "WINEPATH=${winepath};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml="
    TIMEOUT 600)
endfunction()

# pix_fixture_readers(TEST ...)
# Test programs that open the shared generated fixtures take turns: the raster core opens
# a file without sharing on its first try, so two programs opening one fixture at the
# same moment under the same wineserver could make each other's load fail.
# Call it in the folder that made the tests, after their other properties are set.
function(pix_fixture_readers)
  if(NOT PIX_BUILD_TESTS)
    return()
  endif()
  foreach(t ${ARGN})
    set_property(TEST ${t} APPEND PROPERTY RESOURCE_LOCK pixfixtures)
  endforeach()
endfunction()
