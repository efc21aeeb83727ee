# Build conventions shared by every library of the tree:
#   hx_add_library(name ...)  one library from src/ (platform folders of other systems skipped)
#   hx_add_tests(name ...)    one GoogleTest binary from tests/*.cpp, run by CTest
#   hx_add_bench(name ...)    one Google Benchmark binary from bench/*.cpp
#   hx_add_fuzz(name ...)     a libFuzzer target (clang, HX_FUZZ=ON) and a corpus replay test (every build)

option(HX_BUILD_TESTS "Build the test binaries" ON)
option(HX_BUILD_BENCH "Build the benchmark binaries" ON)
option(HX_FUZZ "Build libFuzzer targets (clang only)" OFF)
set(HX_SANITIZE "" CACHE STRING "Sanitizers: empty, address (ASan+UBSan) or thread (TSan)")
set(HX_TEST_SHARDS 0 CACHE STRING
    "0: one CTest test per test case; N: every test binary runs as N CTest tests, one gtest shard each")
option(HX_WERROR "Treat warnings as errors" ON)
option(HX_UNITY_TESTS "Compile each test binary's files in unity batches (scripts/test.sh: ON)" OFF)
option(HX_UNITY_LIBS "Compile each library's files in unity batches (sanitizer folders only)" OFF)
# A unity batch is one object: a static link takes the whole batch for one symbol of it, so each of
# the sixty test, stage and fuzz binaries held nearly all four libraries (23 GB in the ASan folder,
# more than a CI machine had free). Shared, the libraries are on disk once.
option(HX_SHARED_LIBS "Build the libraries shared (scripts/test.sh: ON in the ASan folder)" OFF)
if(HX_SHARED_LIBS)
  # Installed, the libraries stand in the program folder beside the programs.
  set(CMAKE_INSTALL_RPATH "$ORIGIN")
endif()

find_program(HX_CCACHE ccache)
if(HX_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${HX_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${HX_CCACHE})
endif()

# lld links the large sanitizer test binaries in under half of GNU ld's CPU time.
find_program(HX_LLD ld.lld)
if(HX_LLD)
  add_link_options(-fuse-ld=lld)
endif()

add_compile_options(-Wall -Wextra)
# GCC calls the sized operator delete by default; clang before 19 needs asking. Both compilers then
# build the same deallocation calls, and ASan checks the sizes handed back.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fsized-deallocation>)
endif()
if(HX_WERROR)
  add_compile_options(-Werror)
endif()

if(HX_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(HX_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT HX_SANITIZE STREQUAL "")
  message(FATAL_ERROR "HX_SANITIZE must be empty, address or thread")
endif()

if(HX_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "HX_FUZZ needs clang")
endif()
if(HX_FUZZ)
  # Libraries carry coverage counters too, so the fuzzer sees the code it drives.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Sources of a library: everything below src/, except the folders of platforms we do not build for.
function(hx_add_library name)
  cmake_parse_arguments(ARG "" "" "PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.h)
  list(FILTER sources EXCLUDE REGEX "/(mac_osx|win32|windows)/")
  if(HX_SHARED_LIBS)
    add_library(${name} SHARED ${sources})
  else()
    add_library(${name} STATIC ${sources})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  if(HX_UNITY_LIBS)
    # Never in the build that ships: a batch could bind a call to another file's helper. File-local
    # names are unique within a library (scripts/check-unity-libs.sh); a file that cannot share a
    # batch is marked SKIP_UNITY_BUILD_INCLUSION where its library is declared. Sixteen files per
    # batch cost the least CPU of 8, 12 and 16 (bench/results/ci-time.md).
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  endif()
endfunction()

# One test binary per library. Each test case runs as its own CTest test, so ctest -j spreads them
# and ctest -R Suite.Name runs one; with HX_TEST_SHARDS (CI) the binary runs as that many shards.
# LABELS marks the binary's tests (the TSan build runs the label "tsan"). NO_UNITY keeps a binary's
# files out of unity batches (HX_UNITY_TESTS) until a clash between them is mended.
function(hx_add_tests name)
  if(NOT HX_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "NO_UNITY" "DIR" "DEPS;LABELS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR tests)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  # A binary that needs its own main (say, for a QApplication) has it in main.cpp.
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/main.cpp)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock_main)
  endif()
  target_compile_definitions(${name} PRIVATE
    HX_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}")
  if(HX_UNITY_TESTS AND NOT ARG_NO_UNITY)
    # Eight test files per compiler run parse the shared headers (gtest, Boost, Qt) once. File-local
    # names must then differ between the files of a binary: a clash is a redefinition error
    # (scripts/check-unity.sh finds each one, whatever the batches).
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # A fixture in a file's anonymous namespace is sound; in a batch GCC takes that file for a
    # header and warns about the test classes derived from it.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  # CTest runs the binary through a launcher that ends what a crashed test left running.
  set_target_properties(${name} PROPERTIES
    CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/cmake/test_launcher.sh")
  if(HX_TEST_SHARDS GREATER 0)
    # A process per test case costs more than most cases (an ASan start, a leak check at exit);
    # a shard runs its cases in one process. A shard holds many cases, hence the longer timeout.
    math(EXPR last "${HX_TEST_SHARDS} - 1")
    foreach(index RANGE ${last})
      set(test ${name}.shard${index})
      add_test(NAME ${test} COMMAND ${name})
      set_tests_properties(${test} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${HX_TEST_SHARDS};GTEST_SHARD_INDEX=${index}"
        LABELS "${ARG_LABELS}" TIMEOUT 1200)
    endforeach()
  else()
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${ARG_LABELS}")
  endif()
  if("tsan" IN_LIST ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY HX_TSAN_TARGETS ${name})
  endif()
endfunction()

# The test binaries that the ThreadSanitizer build runs (label "tsan"); call once, last.
function(hx_add_tsan_target)
  get_property(targets GLOBAL PROPERTY HX_TSAN_TARGETS)
  add_custom_target(tsan_tests)
  if(targets)
    add_dependencies(tsan_tests ${targets})
  endif()
endfunction()

function(hx_add_bench name)
  if(NOT HX_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# A fuzz target is one source defining LLVMFuzzerTestOneInput and a seed corpus folder
# fuzz/corpus/<target>/. Every build with tests replays the corpus as a test: HX_FUZZ builds the
# fuzzer, which replays it itself (-runs=0 runs each seed once); other builds link a replay main.
function(hx_add_fuzz target)
  cmake_parse_arguments(ARG "" "SOURCE" "DEPS" ${ARGN})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${target})
  file(GLOB seeds ${corpus}/*)
  if(NOT seeds)
    message(FATAL_ERROR "fuzz target ${target} has no seed in ${corpus}")
  endif()
  if(HX_FUZZ)
    add_executable(fuzz_${target} ${ARG_SOURCE})
    target_compile_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${target} PRIVATE ${ARG_DEPS})
    set_target_properties(fuzz_${target} PROPERTIES HX_CORPUS ${corpus})
    if(HX_BUILD_TESTS)
      add_test(NAME fuzz_corpus.${target} COMMAND fuzz_${target} -runs=0 ${corpus})
    endif()
  elseif(HX_BUILD_TESTS)
    # The replay main is compiled once for all targets.
    if(NOT TARGET hx_fuzz_replay_main)
      add_library(hx_fuzz_replay_main OBJECT ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
    endif()
    add_executable(fuzz_replay_${target} ${ARG_SOURCE} $<TARGET_OBJECTS:hx_fuzz_replay_main>)
    target_link_libraries(fuzz_replay_${target} PRIVATE ${ARG_DEPS})
    add_test(NAME fuzz_corpus.${target} COMMAND fuzz_replay_${target} ${corpus})
  endif()
endfunction()
