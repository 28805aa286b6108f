# Shared helpers for the folders' CMakeLists.

if(KST_SANITIZE)
  add_compile_options(-fsanitize=${KST_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${KST_SANITIZE})
endif()
# Fuzz builds instrument every library, so the fuzzers get coverage feedback
# from the code they drive and not only from their entry points.
if(KST_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
# LLVM's linker, where installed, links a test suite several times faster than
# the default one; test.sh links some three hundred programs per run.
option(KST_USE_LLD "Link with ld.lld when it is installed" ON)
if(KST_USE_LLD AND NOT CMAKE_CROSSCOMPILING)
  find_program(KST_LLD ld.lld)
  if(KST_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
if(KST_DEVELOPMENT_BUILD)
  add_compile_definitions(KST_DEVELOPMENT_BUILD=1)
endif()

# Test code in the sanitizer build is compiled without optimisation: it is
# what takes longest to compile, the engine code it drives keeps its -O1, and
# the optimised build runs the same tests optimised.
function(kst_test_options target)
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${target} PRIVATE -O0)
  endif()
  # The suites include precompiled GoogleTest headers; the compiler cache can
  # keep such a unit only when the preprocessor names the header it used
  # (test.sh also tells ccache to accept precompiled headers).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fpch-preprocess)
  endif()
  kst_warnings(${target})
endfunction()

# KST_WERROR turns warnings into errors: test.sh sets it on its optimised
# build so a new warning fails CI, while play.sh leaves it off so a newer
# compiler's new warnings never stop a player's build.
option(KST_WERROR "Treat compiler warnings as errors" OFF)
function(kst_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
    # GCC 12 at -O2 reports out-of-bounds copies inside libstdc++'s own
    # std::string concatenation and vector insertion, where there are none
    # (known false positives of that release, under these three names);
    # AddressSanitizer checks the real thing in the test build.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
    endif()
    if(KST_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()

# Collects the sources below the calling folder into one static library.
# kst_library(NAME [DEPS public libs...] [PRIVATE_DEPS libs...] [EXCLUDE_DIRS subfolders...])
function(kst_library name)
  cmake_parse_arguments(A "" "" "DEPS;PRIVATE_DEPS;EXCLUDE_DIRS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(ex IN LISTS A_EXCLUDE_DIRS)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${ex}/")
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  kst_warnings(${name})
endfunction()

# KST_UNITY_TESTS compiles each suite's files a few at a time as one unit:
# GoogleTest and the engine headers are then parsed, and their inline code
# generated, once per batch instead of once per file, which roughly halves
# the time the test code takes to compile. test.sh turns it on; it is off by
# default so an edit recompiles one file. A suite's files therefore keep their file-local
# names (anonymous namespace, static) apart from each other's.
option(KST_UNITY_TESTS "Compile each test suite's sources in batches" OFF)
function(kst_test_unity target)
  if(NOT KST_UNITY_TESTS)
    return()
  endif()
  # The batches are written once the folder is read: its CMakeLists may still
  # keep a file out of them (SKIP_UNITY_BUILD_INCLUSION) after kst_test.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL kst_test_batches [[${target}]])")
  # A test fixture in a file's anonymous namespace is a base of the test
  # classes of the same file; GCC warns about that only when the file is
  # included into a batch.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# Batches of up to 12 of the suite's files. A batch names its files by their
# path below the source folder (found through the suite's include path), so
# it reads the same in every checkout and the compiler cache serves one
# checkout's compilations to another (CMake's own batches name them by
# absolute path).
function(kst_test_batches target)
  get_target_property(sources ${target} SOURCES)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches)
  set(batch "")
  set(count 0)
  set(index 0)
  foreach(source IN LISTS sources)
    get_source_file_property(skip_batch ${source} SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(skip_pch ${source} SKIP_PRECOMPILE_HEADERS)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH below ${PROJECT_SOURCE_DIR} ${path})
    if(NOT source MATCHES "\\.cpp$" OR skip_batch OR skip_pch OR below MATCHES "^\\.\\.")
      continue()
    endif()
    string(APPEND batch "#include \"${below}\"\n")
    set_source_files_properties(${source} PROPERTIES HEADER_FILE_ONLY ON)
    math(EXPR count "${count} + 1")
    if(count EQUAL 12)
      file(CONFIGURE OUTPUT ${dir}/batch_${index}.cpp CONTENT "${batch}" @ONLY)
      target_sources(${target} PRIVATE ${dir}/batch_${index}.cpp)
      math(EXPR index "${index} + 1")
      set(batch "")
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    file(CONFIGURE OUTPUT ${dir}/batch_${index}.cpp CONTENT "${batch}" @ONLY)
    target_sources(${target} PRIVATE ${dir}/batch_${index}.cpp)
  endif()
endfunction()

# One GoogleTest executable from the .cpp files of the calling folder.
# Tests run with SDL's dummy drivers; ENV entries ("NAME=value") are set by
# the suite's own main before any test runs, overriding those defaults.
# SERIAL keeps the suite's tests from running beside any other test (windows
# that need focus or change the screen mode on the shared X server).
# PREFIX puts a word before every test name, so a suite can be picked with ctest -R
# (with KST_TEST_EACH_CASE, which gives every case its own ctest entry and process;
# otherwise ctest runs each suite as one entry named after its target).
# EACH_CASE gives the suite's cases their own entries even so: for suites of
# long cases (real player runs), which then spread over the cores.
# kst_test(NAME DEPS libs... [LABELS labels...] [ENV NAME=value...] [SERIAL] [EACH_CASE] [PREFIX word.])
function(kst_test name)
  cmake_parse_arguments(A "SERIAL;EACH_CASE" "PREFIX" "DEPS;LABELS;ENV" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # The shared main is built once (kst_test_main); the suite's ENV reaches it
  # through one generated constant, so no suite compiles GoogleTest's main again.
  list(JOIN A_ENV "|" env)
  string(REPLACE "\\" "\\\\" env "${env}")
  string(REPLACE "\"" "\\\"" env "${env}")
  set(env_source ${CMAKE_CURRENT_BINARY_DIR}/${name}_env.cpp)
  # It names no folder (kst_test_main defines those), so it compiles the same
  # in every checkout.
  file(CONFIGURE OUTPUT ${env_source} @ONLY CONTENT
    "// Generated: this suite's settings for the shared test main.\nextern const char kst_test_env[];\nconst char kst_test_env[] = \"@env@\";\n")
  set_source_files_properties(${env_source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  add_executable(${name} ${sources} ${env_source})
  target_link_libraries(${name} PRIVATE ${A_DEPS} kst_test_main GTest::gtest GTest::gmock)
  if(TARGET kst_gtest_pch)
    target_precompile_headers(${name} REUSE_FROM kst_gtest_pch)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE KST_TEST_SOURCE_DIR=kst_test_source_dir
    KST_TEST_BINARY_DIR=kst_test_binary_dir)
  kst_test_options(${name})
  kst_test_unity(${name})
  set(properties)
  if(A_LABELS)
    list(APPEND properties LABELS ${A_LABELS})
  endif()
  if(A_SERIAL)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  if(NOT KST_TEST_EACH_CASE AND NOT A_EACH_CASE)
    # One process runs the whole suite: starting a sanitized test binary costs
    # more than most of its cases, so a process per case would spend most of
    # the run starting processes.
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES TIMEOUT 900)
    if(A_LABELS)
      set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}")
    endif()
    if(A_SERIAL)
      set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
    endif()
    return()
  endif()
  # A case of its own is a long one (a real player run): ctest starts the
  # costliest first, so a fresh run without timing history does not end on
  # one long case while the other cores idle.
  # Its limit is a whole suite's: a real player run on the software GPU of a
  # machine busy with other work can take several minutes.
  if(A_EACH_CASE)
    list(APPEND properties COST 100 TIMEOUT 900)
  endif()
  set(discovery DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  if(A_PREFIX)
    list(APPEND discovery TEST_PREFIX ${A_PREFIX})
  endif()
  if(properties)
    gtest_discover_tests(${name} ${discovery} PROPERTIES ${properties})
  else()
    gtest_discover_tests(${name} ${discovery})
  endif()
endfunction()

# The suite starts the built `program` (a target of this build) and names it
# by `macro`: a constant of tests/common/test_dirs.h, kst_test_<program>_exe
# with "-" as "_". The program's path is defined once, in a generated file of
# a small library the suites share, as the folders are (tests/CMakeLists.txt):
# a suite's compile line names no folder, so it compiles the same in every
# checkout and the compiler cache serves it to a fresh clone.
# kst_test_program(target macro program)
function(kst_test_program target macro program)
  string(REPLACE "-" "_" constant "kst_test_${program}_exe")
  set(library ${constant}_path)
  if(NOT TARGET ${library})
    set(source ${PROJECT_BINARY_DIR}/tests/${constant}.cpp)
    file(GENERATE OUTPUT ${source} CONTENT
      "// Generated: the built ${program}.\n#include \"tests/common/test_dirs.h\"\nconst char ${constant}[] = \"$<TARGET_FILE:${program}>\";\n")
    add_library(${library} STATIC ${source})
    target_include_directories(${library} PRIVATE ${PROJECT_SOURCE_DIR})
  endif()
  add_dependencies(${target} ${program})
  target_link_libraries(${target} PRIVATE ${library})
  target_compile_definitions(${target} PRIVATE ${macro}=${constant})
endfunction()

# The suite starts the built player, which KST_PLAYER_EXE names.
function(kst_test_player target)
  kst_test_program(${target} KST_PLAYER_EXE quendra)
endfunction()

# Adds every subfolder of the calling folder that has a CMakeLists.txt.
function(kst_add_subfolders)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
