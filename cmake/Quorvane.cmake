# Build rules shared by every package of the project.

find_program(QUORVANE_CCACHE ccache)
if(QUORVANE_CCACHE)
  # The base directory makes cached objects reusable from a clone in another folder.
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${QUORVANE_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
endif()

# The game's results are specified in exact single precision: no fused or extended arithmetic.
add_compile_options(-ffp-contract=off)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
  add_compile_options(-msse2 -mfpmath=sse)
endif()

if(QUORVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(QUORVANE_SANITIZE=1)
endif()

# Warnings are errors in our own code only (not in GoogleTest or Benchmark).
# libstdc++ 12's inlined std::string copies trip GCC's -Wrestrict at -O2 and above (false positives).
function(quorvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
endfunction()

# quorvane_package(<name> [DEPS <targets>...] [TEST_DEPS <targets>...] [INCLUDES <dirs>...])
# One static library from every .cpp under the calling folder except tests/.
# Include roots are the listed folders relative to the package (default: the package folder). Tests in tests/*.cpp become <name>_tests,
# labelled with the package's folder name so `ctest -L <name>` runs one package.
function(quorvane_package name)
  cmake_parse_arguments(PKG "" "" "DEPS;TEST_DEPS;INCLUDES" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT PKG_INCLUDES)
    set(PKG_INCLUDES .)
  endif()
  list(TRANSFORM PKG_INCLUDES PREPEND ${dir}/)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  list(FILTER sources EXCLUDE REGEX "^${dir}/tests/")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PKG_INCLUDES})
    target_link_libraries(${name} PUBLIC ${PKG_DEPS})
    quorvane_warnings(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PKG_INCLUDES})
    target_link_libraries(${name} INTERFACE ${PKG_DEPS})
  endif()
  if(QUORVANE_TESTS AND EXISTS ${dir}/tests)
    file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
    if(test_sources)
      get_filename_component(label ${dir} NAME)
      quorvane_test_executable(${name}_tests ${label} ${test_sources})
      target_link_libraries(${name}_tests PRIVATE ${name} ${PKG_TEST_DEPS})
      target_include_directories(${name}_tests PRIVATE ${dir}/tests)
    endif()
  endif()
endfunction()

# A GoogleTest executable registered with CTest under one label.
# Every test executable gets the system's delete operators, so a plain delete of a block from the
# system's tagged new finds its heap, as in the program.
function(quorvane_test_executable target label)
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE test_support GTest::gtest_main GTest::gmock console_delete_operators)
  quorvane_warnings(${target})
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${label} TIMEOUT 120
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
