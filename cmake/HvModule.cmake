# One static library per module folder, named after the folder (src/base/rtl -> base_rtl).
# Sources are every .cpp in the folder; *_test.cpp files go into the test binary of the
# module's subsystem instead.
set(HV_EMPTY_SOURCE ${CMAKE_BINARY_DIR}/hv_empty.cpp)
file(WRITE ${HV_EMPTY_SOURCE} "// Keeps a module library valid before its first source file.\n")

function(hv_module_name out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" name "${rel}")
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# hv_module(SUBSYSTEM <n> [DEPS <targets...>] [LIBS <system libs...>])
function(hv_module)
  cmake_parse_arguments(M "" "SUBSYSTEM" "DEPS;LIBS" ${ARGN})
  hv_module_name(name)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "_test\\.cpp$")
  add_library(${name} STATIC ${HV_EMPTY_SOURCE} ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${M_DEPS} ${M_LIBS} Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY HV_ALL_LIBS ${name})
  if(HV_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    if(HV_TEST_FILTER)
      list(FILTER tests INCLUDE REGEX "${HV_TEST_FILTER}")
    endif()
    if(tests)
      set_property(GLOBAL APPEND PROPERTY HV_TESTS_${M_SUBSYSTEM} ${tests})
      set_property(GLOBAL APPEND PROPERTY HV_TESTLIBS_${M_SUBSYSTEM} ${name})
      set_property(GLOBAL APPEND PROPERTY HV_SUBSYSTEMS ${M_SUBSYSTEM})
    endif()
  endif()
endfunction()

# Links every module library into an executable as one group the linker rescans, so the
# modules' mutual calls (the runtime asserts through the crash report, which uses the
# runtime) resolve whatever order the linker meets them in.
function(hv_link_modules target)
  get_property(all GLOBAL PROPERTY HV_ALL_LIBS)
  list(JOIN all "," joined)
  target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${joined}>")
endfunction()

# One GoogleTest binary per subsystem: subsystem_<n>_tests.
function(hv_finish_tests)
  get_property(subs GLOBAL PROPERTY HV_SUBSYSTEMS)
  if(NOT subs)
    return()
  endif()
  list(REMOVE_DUPLICATES subs)
  if(NOT TARGET hv_testmain)
    add_library(hv_testmain STATIC ${PROJECT_SOURCE_DIR}/tools/testmain/testmain.cpp)
    target_link_libraries(hv_testmain PUBLIC GTest::gtest)
  endif()
  foreach(sub IN LISTS subs)
    get_property(tests GLOBAL PROPERTY HV_TESTS_${sub})
    get_property(libs GLOBAL PROPERTY HV_TESTLIBS_${sub})
    set(exe subsystem_${sub}_tests)
    add_executable(${exe} ${tests})
    hv_link_modules(${exe})
    target_link_libraries(${exe} PRIVATE hv_testmain GTest::gtest)
    # GoogleTest's header is the same heavy parse in every test file.
    target_precompile_headers(${exe} PRIVATE <gtest/gtest.h>)
    gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "HV_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp")
  endforeach()
endfunction()
