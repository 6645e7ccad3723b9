# Shared build rules: compiler flags, ccache, and the one-library-per-folder
# convention with its GoogleTest binary.

find_program(KIV_CCACHE ccache)
if(KIV_CCACHE)
  # Precompiled headers only hit the cache with this sloppiness.
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
      ${KIV_CCACHE})
endif()

add_compile_options(-Wall -Wextra)
if(KIV_WERROR)
  add_compile_options(-Werror)
endif()
if(KIV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Line tables only (after the build type's -g, so this one counts): the
  # sanitizers' stack traces still name file and line, from objects about
  # half the size to write and link. -gsplit-dwarf would link faster still,
  # but the sanitizers' symbolizer cannot read .dwo files and prints bare
  # addresses.
  add_compile_options(-g1)
endif()

# The hardening Debian builds its packages with, in the optimised builds
# (fortified string and memory calls need optimisation, and the sanitizers
# replace those calls themselves): checked buffer calls, and every symbol
# bound at start so the relocations can be made read-only.
if(NOT KIV_SANITIZE AND NOT KIV_FUZZ AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_options(-D_FORTIFY_SOURCE=2)
endif()
add_link_options(-Wl,-z,relro -Wl,-z,now)

# A faster linker than the default BFD ld when one is installed: mold, else
# lld. KIV_LINKER=default keeps the compiler's own.
set(KIV_LINKER "" CACHE STRING "Linker for -fuse-ld (mold, lld, default; empty: the fastest found)")
if(NOT KIV_LINKER)
  include(CheckLinkerFlag)
  foreach(ld mold lld)
    check_linker_flag(CXX -fuse-ld=${ld} KIV_HAVE_LD_${ld})
    if(KIV_HAVE_LD_${ld})
      set(KIV_LINKER ${ld} CACHE STRING "" FORCE)
      break()
    endif()
  endforeach()
endif()
if(KIV_LINKER AND NOT KIV_LINKER STREQUAL "default")
  add_link_options(-fuse-ld=${KIV_LINKER})
endif()

# The leak checker's suppressions are built into every test binary, so they
# hold however a test is started (ctest, the binary itself, a debugger).
if(KIV_SANITIZE AND KIV_TESTS)
  file(READ ${PROJECT_SOURCE_DIR}/cmake/lsan.supp KIV_LSAN_SUPPRESSIONS)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/kiv_lsan_suppressions.cpp
       CONTENT "extern \"C\" const char* __lsan_default_suppressions()\n{\n    return R\"supp(${KIV_LSAN_SUPPRESSIONS})supp\";\n}\n")
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/cmake/lsan.supp)
  add_library(kiv_lsan_suppressions OBJECT ${CMAKE_BINARY_DIR}/kiv_lsan_suppressions.cpp)
endif()

# The judges' list (scripts/judges.list) is built into every test binary too,
# so the helper that starts a judge knows each one's package wherever the
# binary runs (platform/core/testing/judges.h).
if(KIV_TESTS)
  file(READ ${PROJECT_SOURCE_DIR}/scripts/judges.list KIV_JUDGES)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/kiv_judges.cpp
       CONTENT "extern const char* const kKivJudges;\nconst char* const kKivJudges = R\"judges(${KIV_JUDGES})judges\";\n")
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/scripts/judges.list)
  add_library(kiv_judges OBJECT ${CMAKE_BINARY_DIR}/kiv_judges.cpp)
endif()

# Every test binary's main() (testing/test_main.cpp): GoogleTest's, in a
# private home, config, cache, data and runtime folder of its own.
if(KIV_TESTS)
  add_library(kiv_test_main OBJECT ${PROJECT_SOURCE_DIR}/testing/test_main.cpp)
  target_link_libraries(kiv_test_main PUBLIC GTest::gtest)
endif()

# Tests run offscreen, and never reach past this machine: a request for any
# host but loopback goes to a proxy on a closed loopback port and fails at
# once, where on a machine without a network it could wait on the resolver.
set(KIV_TEST_ENVIRONMENT QT_QPA_PLATFORM=offscreen http_proxy=http://127.0.0.1:9
    https_proxy=http://127.0.0.1:9 ftp_proxy=http://127.0.0.1:9 no_proxy=127.0.0.1,localhost,::1)

option(KIV_CTEST_EACH_TEST "Give every GoogleTest case a ctest test (and a process) of its own" OFF)

# Registers a GoogleTest binary with ctest, run offscreen. By default the
# binary's suites are dealt to SHARDS ctest tests, each suite run in a process
# of its own (kiv_gtest_shard.cmake): with a process per test, four fifths of
# the ctest run went on starting sanitized binaries. KIV_CTEST_EACH_TEST=ON names every
# test in ctest again (for ctest -R); a shard's output names its failed tests.
#
# SPLIT_SUITE names a suite whose tests share one long set-up (the journey):
# it is cut into LEGS ctest tests of consecutive tests, each leg set up
# afresh in a process of its own, the WEIGHTS (Test=seconds, a test's
# rough share of the run; 1 when not named) of the legs about equal, so
# that on two cores no single test of ctest holds the run up.
#
# APART names suites that are ctest tests of their own, <target>.<suite>,
# run straight from the binary (the shards leave them out): the caller gives
# them ctest properties, such as FIXTURES that let one suite build what the
# others then check side by side.
function(kiv_discover_tests target)
  cmake_parse_arguments(ARG "" "SHARDS;SPLIT_SUITE;LEGS" "WEIGHTS;APART" ${ARGN})
  if(TARGET kiv_lsan_suppressions)
    target_link_libraries(${target} PRIVATE kiv_lsan_suppressions)
  endif()
  if(TARGET kiv_judges)
    target_link_libraries(${target} PRIVATE kiv_judges)
  endif()
  # A test binary is linked at a fixed address: as a position-independent
  # program, a sanitized one spent half its start (and ctest starts one per
  # suite) applying millions of relocations to the sanitizers' data.
  target_link_options(${target} PRIVATE -no-pie)
  if(KIV_CTEST_EACH_TEST)
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "${KIV_TEST_ENVIRONMENT}")
    return()
  endif()
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  list(JOIN ARG_APART "," apart)
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(i RANGE ${last})
    math(EXPR n "${i} + 1")
    set(name ${target}.${n}of${ARG_SHARDS})
    add_test(NAME ${name}
             COMMAND ${CMAKE_COMMAND} -DBINARY=$<TARGET_FILE:${target}> -DINDEX=${i}
                     -DCOUNT=${ARG_SHARDS} "-DSPLIT=${ARG_SPLIT_SUITE}" "-DAPART=${apart}"
                     -P ${PROJECT_SOURCE_DIR}/cmake/kiv_gtest_shard.cmake)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${KIV_TEST_ENVIRONMENT}")
  endforeach()
  foreach(suite IN LISTS ARG_APART)
    add_test(NAME ${target}.${suite} COMMAND ${target} --gtest_filter=${suite}.*)
    set_tests_properties(${target}.${suite} PROPERTIES ENVIRONMENT "${KIV_TEST_ENVIRONMENT}")
  endforeach()
  if(ARG_SPLIT_SUITE)
    list(JOIN ARG_WEIGHTS "," weights)
    math(EXPR last_leg "${ARG_LEGS} - 1")
    foreach(i RANGE ${last_leg})
      math(EXPR n "${i} + 1")
      set(name ${target}.${ARG_SPLIT_SUITE}.${n}of${ARG_LEGS})
      add_test(NAME ${name}
               COMMAND ${CMAKE_COMMAND} -DBINARY=$<TARGET_FILE:${target}> -DSPLIT=${ARG_SPLIT_SUITE}
                       -DLEG=${i} -DLEGS=${ARG_LEGS} "-DWEIGHTS=${weights}"
                       -P ${PROJECT_SOURCE_DIR}/cmake/kiv_gtest_shard.cmake)
      # The legs are the longest tests: started first where ctest has no
      # times of its own yet, so none is left to run alone at the end.
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "${KIV_TEST_ENVIRONMENT}" COST 1000)
    endforeach()
  endif()
endfunction()

# Precompiled Qt headers, shared by every library that asks for them.
set(KIV_QT_PCH <QtCore/QString> <QtCore/QByteArray> <QtCore/QList>
               <QtCore/QHash> <QtCore/QObject> <vector> <string> <cstdint>)

# Whether any of the libraries links <wanted>, directly or through others.
function(kiv_reaches out wanted)
  set(seen "")
  set(todo ${ARGN})
  set(found FALSE)
  while(todo)
    list(POP_FRONT todo lib)
    if(lib STREQUAL wanted)
      set(found TRUE)
      break()
    endif()
    if(lib IN_LIST seen OR NOT TARGET ${lib})
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
    if(deps)
      list(APPEND todo ${deps})
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# kiv_library(<target> [PCH] [SUBDIRS <folders>...] [LINK <libs>...] [TEST_LINK <libs>...]
#             [SPLIT_SUITE <suite> LEGS <n> [WEIGHTS <Test=seconds>...]])
# Builds every *.cpp of the calling folder (and of the named sub-folders,
# which gather into the same library) except *_test.cpp into a static
# library, and every *_test.cpp into one GoogleTest binary <target>_test.
# The folder's test helpers sit in its testing/ subfolder: its sources build
# into the test binary only, never into the library, and TEST_LINK holds
# what they alone need.
function(kiv_library target)
  cmake_parse_arguments(ARG "PCH" "SPLIT_SUITE;LEGS" "LINK;TEST_LINK;SUBDIRS;WEIGHTS" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(test_globs ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(sub IN LISTS ARG_SUBDIRS)
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.h)
    list(APPEND test_globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*_test.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  file(GLOB tests CONFIGURE_DEPENDS ${test_globs})
  file(GLOB helpers CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/testing/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/testing/*.h)
  list(REMOVE_ITEM sources ${tests})
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(${target} STATIC ${sources})
  set_property(GLOBAL APPEND PROPERTY KIV_LIBRARIES ${target})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_LINK})
  if(ARG_PCH)
    target_precompile_headers(${target} PRIVATE ${KIV_QT_PCH})
  endif()
  # The sanitizer build optimises the libraries for debugging (-Og): as fast
  # to compile as -O0, while at -O0 the tests outside the journey ran half
  # again as long and the test binaries were twice the size, which every
  # process start (one per suite) paid for.
  if(KIV_SANITIZE AND CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${target} PRIVATE -Og)
  endif()

  if(KIV_TESTS AND tests)
    add_executable(${target}_test ${tests} ${helpers})
    target_link_libraries(${target}_test PRIVATE ${target} ${ARG_TEST_LINK}
                          GTest::gtest GTest::gmock kiv_test_main)
    target_compile_definitions(${target}_test PRIVATE
        KIV_TESTDATA="${CMAKE_CURRENT_SOURCE_DIR}/testdata")
    # UBSan judges the libraries; the tests' own sources keep AddressSanitizer
    # only. UBSan's checks and the data they carry were a quarter of the
    # tests' compile and more than half of each test binary.
    if(KIV_SANITIZE)
      target_compile_options(${target}_test PRIVATE -fno-sanitize=undefined)
    endif()
    # Every test source includes GoogleTest and most the Qt module their
    # library is written over: each test binary precompiles them once, unless
    # it has so few sources that the header (8-15 s, 150-300 MB) costs more
    # than it saves.
    list(LENGTH tests test_count)
    set(pch ${KIV_QT_PCH} <gtest/gtest.h>)
    kiv_reaches(gui Qt6::Gui ${ARG_LINK})
    if(gui)
      list(APPEND pch <QtGui/QImage> <QtGui/QPainter>)
    endif()
    kiv_reaches(widgets Qt6::Widgets ${ARG_LINK})
    if(widgets)
      list(APPEND pch <QtWidgets/QApplication> <QtWidgets/QWidget>)
    endif()
    if(Qt6::Test IN_LIST ARG_TEST_LINK)
      list(APPEND pch <QtTest/QTest>)
    endif()
    if(test_count GREATER_EQUAL 4)
      target_precompile_headers(${target}_test PRIVATE ${pch})
    endif()
    # A shard per four test sources, at most eight: short enough on many
    # cores, few enough processes on two.
    math(EXPR shards "(${test_count} + 3) / 4")
    if(shards GREATER 8)
      set(shards 8)
    endif()
    kiv_discover_tests(${target}_test SHARDS ${shards} SPLIT_SUITE ${ARG_SPLIT_SUITE} LEGS ${ARG_LEGS}
                       WEIGHTS ${ARG_WEIGHTS})
  endif()
endfunction()
