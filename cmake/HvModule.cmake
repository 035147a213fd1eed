# One static library per module folder, named after the folder (src/base/rtl -> base_rtl).
# Sources are every .cpp in the folder; *_test.cpp files go into the test binary of the
# module's subsystem instead.
set(HV_EMPTY_SOURCE ${CMAKE_BINARY_DIR}/hv_empty.cpp)
# Written only when its text changes: a new date on every configure would rebuild every library.
file(CONFIGURE OUTPUT ${HV_EMPTY_SOURCE} CONTENT "// Keeps a module library valid before its first source file.\n")

# Module libraries still compiled file by file under HV_UNITY_LIBS: their files share
# file-local names (dialog constants, message handlers) that would meet in one batch. A
# module leaves this list once its names are unique in its folder.
set(HV_UNITY_LIBS_PENDING)

function(hv_module_name out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" name "${rel}")
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# hv_unity_library(<target>): the library's files compiled in batches of HV_UNITY_LIB_BATCH
# (under HV_UNITY_LIBS). Batches only ever meet names of one folder's library.
function(hv_unity_library target)
  if(NOT HV_UNITY_LIBS)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${HV_UNITY_LIB_BATCH})
  # As for the test batches: GCC reads a batched file as a header and would flag every
  # class using a type of that file's anonymous namespace.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# hv_module(SUBSYSTEM <n> [DEPS <modules...>] [LIBS <system libs...>] [TEST_DEPS <modules...>])
# DEPS are exactly the modules whose headers the module includes (tools/layercheck checks
# it); TEST_DEPS the further modules its tests include. LIBS also names a module above that
# defines a routine this one declares and calls (the assertion's report, the sound library's
# platform outputs): linked, never included.
function(hv_module)
  cmake_parse_arguments(M "" "SUBSYSTEM" "DEPS;LIBS;TEST_DEPS" ${ARGN})
  hv_module_name(name)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "_test\\.cpp$")
  add_library(${name} STATIC ${HV_EMPTY_SOURCE} ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${M_DEPS} ${M_LIBS} Threads::Threads)
  # The base modules call each other both ways (the runtime asserts through the crash
  # report, which uses the runtime): the linker must see such a cycle more than twice.
  set_property(TARGET ${name} PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
  if(HV_UNITY_LIBS AND NOT name IN_LIST HV_UNITY_LIBS_PENDING)
    # A library is one folder, so its batches only ever meet names of that folder. Parsing
    # the shared headers is most of a file's compile time; a batch parses them once.
    hv_unity_library(${name})
    # Files compiled alone: those including C headers that define macro-like global names
    # (Xlib's Window, Font, Status, Cursor; ALSA's and libjpeg's), and the sound output
    # drivers, each of which defines the same file-local entry points (Init, Start, Lock...)
    # for its table.
    foreach(src IN LISTS srcs)
      if(src MATCHES "/(gdiwndx11|audioalsa|osjpeg)\\.cpp$" OR
         src MATCHES "/smx_output_(dsound|dsound_record|openal|wasapi|winmm)(_channel)?\\.cpp$")
        set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
  if(HV_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    if(HV_TEST_FILTER)
      list(FILTER tests INCLUDE REGEX "${HV_TEST_FILTER}")
    endif()
    if(tests)
      set_property(GLOBAL APPEND PROPERTY HV_TESTS_${M_SUBSYSTEM} ${tests})
      set_property(GLOBAL APPEND PROPERTY HV_TESTLIBS_${M_SUBSYSTEM} ${name} ${M_TEST_DEPS})
      set_property(GLOBAL APPEND PROPERTY HV_SUBSYSTEMS ${M_SUBSYSTEM})
    endif()
  endif()
endfunction()

# hv_program(<name> DEPS <modules...>): a program made of the .cpp files of its folder,
# linked through the modules it includes and their own lists.
function(hv_program name)
  cmake_parse_arguments(P "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${P_DEPS})
endfunction()

# The compile options of the test programs, and of the test entry that owns their shared
# precompiled header (a precompiled header serves only files compiled with its own options).
function(hv_test_compile_options target)
  if(HV_SANITIZE)
    # Test files are calls and comparisons: unoptimised they build in well under half the
    # time, and the code under test keeps its optimisation.
    target_compile_options(${target} PRIVATE -O0)
  endif()
  if(HV_SANITIZE STREQUAL "address")
    # The checks on every pointer use (null, alignment, dynamic type, object size, pointer
    # arithmetic) cost GoogleTest's expanded assertions 40% of a test file's build; the code
    # under test keeps them, and address checking catches the same faults in test code.
    target_compile_options(${target} PRIVATE
                           -fno-sanitize=null,alignment,vptr,object-size,pointer-overflow)
  endif()
  if(HV_UNITY_TESTS)
    # A batched file reads as a header to GCC, which then flags every test deriving from a
    # fixture of the file's anonymous namespace; that is the intended scope here.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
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
    # GoogleTest's header is the same heavy parse in every test file; every test program is
    # built with the same flags, so one precompiled copy serves them all. The test entry owns
    # it: a program owning it would hold every other test file back until that program and
    # everything it depends on (the end-to-end tests: the whole game) were built.
    hv_test_compile_options(hv_testmain)
    target_precompile_headers(hv_testmain PRIVATE <gtest/gtest.h>)
  endif()
  foreach(sub IN LISTS subs)
    get_property(tests GLOBAL PROPERTY HV_TESTS_${sub})
    get_property(libs GLOBAL PROPERTY HV_TESTLIBS_${sub})
    set(exe subsystem_${sub}_tests)
    list(REMOVE_DUPLICATES libs)
    add_executable(${exe} ${tests})
    target_link_libraries(${exe} PRIVATE ${libs})
    target_link_libraries(${exe} PRIVATE hv_testmain GTest::gtest)
    hv_test_compile_options(${exe})
    target_precompile_headers(${exe} REUSE_FROM hv_testmain)
    if(HV_UNITY_TESTS)
      # Test files compiled in batches: GoogleTest's templates are instantiated and their
      # debug information emitted once per batch instead of once per file, which halves the
      # build. Batches never mix folders, so a new test file can only meet names of its own
      # folder's tests.
      list(SORT tests)
      set(dir "")
      foreach(src IN LISTS tests)
        get_filename_component(srcdir ${src} DIRECTORY)
        if(NOT srcdir STREQUAL dir)
          set(dir ${srcdir})
          set(n 0)
        endif()
        math(EXPR batch "${n} / ${HV_UNITY_BATCH}")
        math(EXPR n "${n} + 1")
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${srcdir})
        string(MAKE_C_IDENTIFIER "${rel}_${batch}" group)
        set_source_files_properties(${src} PROPERTIES UNITY_GROUP ${group})
        # Xlib's global names (Font, Window, Status...) would meet the batch's own.
        if(src MATCHES "x11_test\\.cpp$")
          set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endforeach()
      set_target_properties(${exe} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    endif()
    set(env "HV_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp;HV_TEST_CONTENT=${HV_TEST_CONTENT}")
    if(HV_TEST_PER_CASE)
      gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${env}")
    else()
      # A sanitized process costs about a second to start and to check for leaks at exit:
      # one process per test case spent most of the run there. Each binary runs as a few
      # shards instead (GoogleTest deals the cases out in turn, so heavy neighbours spread).
      list(LENGTH tests nfiles)
      math(EXPR shards "(${nfiles} + ${HV_TEST_FILES_PER_SHARD} - 1) / ${HV_TEST_FILES_PER_SHARD}")
      math(EXPR last "${shards} - 1")
      foreach(i RANGE ${last})
        add_test(NAME ${exe}_${i} COMMAND ${exe})
        set_tests_properties(${exe}_${i} PROPERTIES
          ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}"
          LABELS subsystem_${sub} TIMEOUT 1800)
      endforeach()
    endif()
  endforeach()
endfunction()
