# Build conventions shared by every folder.
#
# ketrin_library(NAME [GBK] [DEPS ...] [PRIVATE_DEPS ...])
#   A static library of every *.cpp in the calling folder (and its subfolders, except those with a
#   CMakeLists.txt of their own, which are targets of their own) except the unit tests
#   (*_test.cpp). With GBK the narrow literals of the library are compiled as code page 936
#   bytes, which is what the narrow texts of records, logs and configuration are at run time.
#   Unit tests beside the code (*_test.cpp) become one GoogleTest executable NAME_tests that links
#   the library, GoogleMock and tests/support when it exists (the tests of a UI library also the
#   widget driver of platform/qt/testing). A dependency on a folder that holds
#   no code yet is written $<TARGET_NAME_IF_EXISTS:name>.
#
#   UI marks a library that knows the window system; the others are the headless libraries.
#
# ketrin_bench(NAME SOURCE [DEPS ...])   a benchmark program in bench/
# ketrin_fuzz(NAME SOURCE [DEPS ...])    a fuzz target in fuzz/ with its seed corpus fuzz/corpus/NAME
# bench/ and fuzz/ build every NAME.cpp there as such a program over the headless libraries.

set(KETRIN_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

# TinyXML (classic, libtinyxml-dev) reads the XML files: the language file, the configuration
# file, the profiles. The Debian header turns on its STL interface itself; the definition keeps
# every user consistent. Only the folders that parse XML link it.
find_library(TINYXML_LIB tinyxml REQUIRED)
add_library(ketrin_tinyxml INTERFACE)
target_link_libraries(ketrin_tinyxml INTERFACE ${TINYXML_LIB})
target_compile_definitions(ketrin_tinyxml INTERFACE TIXML_USE_STL)

# Every target of ours includes headers by their path from the repository root ("common/..."),
# each for itself: which folders a folder may include is the layer table's business
# (cmake/layers.txt, checked by the test layers.check).
function(ketrin_root_includes target)
  target_include_directories(${target} PRIVATE ${KETRIN_ROOT})
endfunction()

# The unit tests of a folder compile in batches (one translation unit of several *_test.cpp):
# a test file's own code is small beside the GoogleTest, standard library and project headers
# each file parses and the templates each instantiates, so a batch of eight costs about what
# three single files cost. Names at file scope (anonymous namespaces, static functions) must
# therefore differ between the test files of one folder; a clash is a compile error.
option(KETRIN_UNITY_TESTS "Compile the unit tests of a folder in batches" ON)
set(KETRIN_UNITY_BATCH 8 CACHE STRING "Test files in one batch")

function(ketrin_batches target size)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${size})
endfunction()

function(ketrin_test_batches target)
  if(KETRIN_UNITY_TESTS)
    ketrin_batches(${target} ${KETRIN_UNITY_BATCH})
    # GCC warns of a test fixture in an anonymous namespace that a test class derives from when
    # the fixture is not in the main file, which in a batch none of the test files is.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# The libraries compile in batches too (a unity build): most of a source's compile time goes to
# the headers it includes, so a batch of sixteen sources costs a few single ones. The same rule
# holds: names at file scope must differ between the sources of one library. A source with
# compile options of its own (the code page 936 sources of the shell) compiles alone. Precompiled
# Qt headers were tried on top and left out: with most window targets one batch long, making the
# header (11 s for the grid view's) cost more than it saved its batch (5 s).
option(KETRIN_UNITY_LIBS "Compile the sources of a library in batches" ON)
set(KETRIN_UNITY_LIB_BATCH 16 CACHE STRING "Library sources in one batch")


function(ketrin_gbk target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fexec-charset=GBK)
  else()
    # clang has no other execution character set than UTF-8: such a build (the libFuzzer build)
    # parses bytes exactly as the real one but shows its built-in Chinese texts as UTF-8.
    message(STATUS "${target}: narrow literals stay UTF-8 with ${CMAKE_CXX_COMPILER_ID}")
  endif()
endfunction()

# The same for single sources of the current folder (those of a library whose other sources
# include Qt's headers, which do not compile with code page 936 narrow texts).
function(ketrin_gbk_sources)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS -fexec-charset=GBK)
  else()
    # Still compiled alone, as with the option (a batch would join their file-scope names).
    set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    message(STATUS "${ARGN}: narrow literals stay UTF-8 with ${CMAKE_CXX_COMPILER_ID}")
  endif()
endfunction()

function(ketrin_library name)
  cmake_parse_arguments(K "GBK;UI" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  # A subfolder with a CMakeLists.txt of its own is a target of its own.
  file(GLOB_RECURSE subtargets CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(sub ${subtargets})
    get_filename_component(subdir ${sub} DIRECTORY)
    list(FILTER srcs EXCLUDE REGEX "^${subdir}/")
    list(FILTER tests EXCLUDE REGEX "^${subdir}/")
  endforeach()
  if(tests)
    list(REMOVE_ITEM srcs ${tests})
  endif()
  # A folder's main.cpp belongs to its executable, not to its library.
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(NOT srcs)
    return()  # nothing built here yet
  endif()
  add_library(${name} STATIC ${srcs})
  ketrin_root_includes(${name})
  if(KETRIN_UNITY_LIBS)
    ketrin_batches(${name} ${KETRIN_UNITY_LIB_BATCH})
  endif()
  target_link_libraries(${name} PUBLIC ${K_DEPS} PRIVATE ${K_PRIVATE_DEPS})
  if(K_GBK)
    ketrin_gbk(${name})
  endif()
  if(NOT K_UI)
    # Benchmarks and fuzz targets link every library that knows no window system.
    set_property(GLOBAL APPEND PROPERTY KETRIN_HEADLESS_LIBS ${name})
  endif()
  if(tests)
    add_executable(${name}_tests ${tests})
    ketrin_root_includes(${name}_tests)
    ketrin_test_batches(${name}_tests)
    if(KETRIN_TESTS_O0)
      target_compile_options(${name}_tests PRIVATE -O0)
      if(KETRIN_SANITIZE)
        # Unoptimised, the null and alignment checks of every pointer a test's own code touches
        # are about a quarter of its batch's compile time. The libraries under test keep every
        # check, and a null pointer that the test code itself follows still fails its test
        # (AddressSanitizer reports the fault).
        target_compile_options(${name}_tests PRIVATE -fno-sanitize=null,alignment)
      endif()
    endif()
    target_link_libraries(${name}_tests PRIVATE ${name} GTest::gmock GTest::gtest_main)
    target_link_libraries(${name}_tests PRIVATE $<TARGET_NAME_IF_EXISTS:test_support>)
    if(K_UI)
      # Tests of windows drive them off screen through the widget driver (platform/qt/testing).
      target_link_libraries(${name}_tests PRIVATE $<TARGET_NAME_IF_EXISTS:ui_test_support>)
    endif()
    if(K_GBK)
      ketrin_gbk(${name}_tests)
    endif()
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${name})
  endif()
endfunction()

function(ketrin_bench name source)
  add_executable(${name} ${source})
  ketrin_root_includes(${name})
  target_link_libraries(${name} PRIVATE ${ARGN})
  if(TARGET benchmark::benchmark)
    target_link_libraries(${name} PRIVATE benchmark::benchmark)
  endif()
  # CI runs every benchmark once on small input so that it does not rot.
  add_test(NAME bench.${name} COMMAND ${name} --benchmark_min_time=0.001)
  set_tests_properties(bench.${name} PROPERTIES ENVIRONMENT "KETRIN_BENCH_QUICK=1" LABELS bench)
  set_property(GLOBAL APPEND PROPERTY KETRIN_BENCHES ${name})
endfunction()

function(ketrin_fuzz name source)
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  if(KETRIN_LIBFUZZER)
    # Real fuzzing, by hand (see KETRIN_LIBFUZZER): the libraries are instrumented as well.
    add_executable(${name} ${source})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    # Regression run: a plain driver feeds every file of the seed corpus to the target once. The
    # driver is compiled once for all the targets.
    if(NOT TARGET ketrin_fuzz_replay)
      add_library(ketrin_fuzz_replay OBJECT ${KETRIN_ROOT}/fuzz/driver/replay_main.cpp)
    endif()
    add_executable(${name} ${source} $<TARGET_OBJECTS:ketrin_fuzz_replay>)
  endif()
  ketrin_root_includes(${name})
  target_link_libraries(${name} PRIVATE ${ARGN})
  add_test(NAME fuzz.${name} COMMAND ${name} ${corpus})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz)
endfunction()
