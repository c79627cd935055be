# Build rules shared by every package of the project.
#
# Layering: every library dependency points down, through these levels in this order:
#   platform   platform/ (our stand-in for the console's SDK)
#   foundation morwel_common, Allocator, kettra_common, kettra_rt_math, vantrel (and testing/'s test_support)
#   runtime    tarn_runtime
#   engine     the rest of x-platform: the framework core (morwel_gameframework), shader core, rendering,
#              streaming (morwel_SAS), the framework's modules, input, animation, collision, physics,
#              effects, movies, audio, and the framework's start-up and main loop on top
#   game       game/libraries: qd_common, qd_gamesystems, quorvane_games, qd_runtime
#   program    game/program
# A library links only its own level and the levels below; within a level the links form no cycle. The
# engine never links the game. Where a lower library must call a higher one (start-up calling the
# game's runtime set-up, the clocks calling the streaming step, the render framework polling the main
# loop's render step), the lower one declares a hook with a safe default and start-up installs it.
# A package folder may hold several libraries when its files sit at different levels
# (quorvane_library), e.g. the framework's core below streaming and its start-up above everything else.
# Test support (testing/, and the program tests' runner in game/program/tests) sits beside the foundation;
# only executables link it.
# The check: CMake writes the library graph at configure time (quorvane_write_link_graph) and the
# CTest test "layering" (cmake/CheckLayering.cmake) fails on a cycle or on a link to a higher level, and,
# reading the built libraries' symbols, on a library that uses a symbol only a higher level defines
# (an undeclared call, or a weak reference, upwards).
# Test executables link only their package's libraries and what those depend on.
#
# Registration: whatever registers itself from a static object (modules, asset handlers, entity, plugin
# and UI object types) reaches every executable by construction, because every executable links each of
# the project's static libraries whole (quorvane_link_whole, called once at the end of the top
# CMakeLists.txt): no object of a linked library is dropped for want of a reference. Tests see what the
# program sees. Such objects still must not depend on one another's construction (build on first use);
# where order matters, start-up sorts (the module manager) or walks an explicit table.

find_program(QUORVANE_CCACHE ccache)
if(QUORVANE_CCACHE)
  # The base directory makes cached objects reusable from a clone in another folder.
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${QUORVANE_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
endif()

# Linking is a large share of a cold build (about fifty test executables, each linking every library
# whole); the LLVM linker does each link in a fifth of the time of the default one.
find_program(QUORVANE_LLD ld.lld)
if(QUORVANE_LLD)
  add_link_options(-fuse-ld=lld)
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

if(QUORVANE_TSAN)
  if(QUORVANE_SANITIZE)
    message(FATAL_ERROR "QUORVANE_TSAN and QUORVANE_SANITIZE cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  add_compile_definitions(QUORVANE_TSAN=1)
endif()

# Warnings are errors in our own code only (not in GoogleTest or Benchmark).
# libstdc++ 12's inlined std::string copies trip GCC's -Wrestrict at -O2 and above (false positives).
function(quorvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
endfunction()

# quorvane_library(<name> [SOURCES <paths>...] [EXCLUDE <folders>...] [DEPS <targets>...] [INCLUDES <dirs>...])
# One static library of the calling package folder, from the .cpp files under the listed folders or files
# (relative to the package; default: the whole folder except tests/), less those under EXCLUDE. Include roots are the listed folders
# relative to the package (default: the package folder).
function(quorvane_library name)
  cmake_parse_arguments(LIB "" "" "SOURCES;EXCLUDE;DEPS;INCLUDES" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT LIB_INCLUDES)
    set(LIB_INCLUDES .)
  endif()
  list(TRANSFORM LIB_INCLUDES PREPEND ${dir}/)
  set(sources)
  if(LIB_SOURCES)
    foreach(path IN LISTS LIB_SOURCES)
      if(IS_DIRECTORY ${dir}/${path})
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/${path}/*.cpp ${dir}/${path}/*.c)
        list(APPEND sources ${found})
      else()
        list(APPEND sources ${dir}/${path})
      endif()
    endforeach()
  else()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(FILTER sources EXCLUDE REGEX "^${dir}/tests/")
  endif()
  foreach(path IN LISTS LIB_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${dir}/${path}/")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${LIB_INCLUDES})
    target_link_libraries(${name} PUBLIC ${LIB_DEPS})
    quorvane_warnings(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${LIB_INCLUDES})
    target_link_libraries(${name} INTERFACE ${LIB_DEPS})
  endif()
endfunction()

# quorvane_package_tests(<name> [LINK <targets>...])
# The tests in the calling folder's tests/*.cpp become <name>_tests, linked with the listed libraries
# (default: <name>), labelled with the package's folder name so `ctest -L <folder>` runs one package.
function(quorvane_package_tests name)
  cmake_parse_arguments(PKG "" "" "LINK" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT PKG_LINK)
    set(PKG_LINK ${name})
  endif()
  if(QUORVANE_TESTS AND EXISTS ${dir}/tests)
    file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
    if(test_sources)
      get_filename_component(label ${dir} NAME)
      quorvane_test_executable(${name}_tests ${label} ${test_sources})
      target_link_libraries(${name}_tests PRIVATE ${PKG_LINK})
      target_include_directories(${name}_tests PRIVATE ${dir}/tests)
    endif()
  endif()
endfunction()

# quorvane_package(<name> [DEPS <targets>...] [TEST_DEPS <targets>...] [INCLUDES <dirs>...])
# A package of one library: every .cpp under the calling folder except tests/, and its tests.
function(quorvane_package name)
  cmake_parse_arguments(PKG "" "" "DEPS;TEST_DEPS;INCLUDES" ${ARGN})
  quorvane_library(${name} DEPS ${PKG_DEPS} INCLUDES ${PKG_INCLUDES})
  quorvane_package_tests(${name} LINK ${name} ${PKG_TEST_DEPS})
endfunction()

# A GoogleTest executable registered with CTest under one label.
# Every test executable gets the system's delete operators, so a plain delete of a block from the
# system's tagged new finds its heap, as in the program.
# Tests named after SERIAL (a gtest filter such as "Suite.A:Suite.B") run alone: they measure real time,
# which tests running beside them on a small machine would steal. Under a sanitizer the code runs several
# times slower, so each test has longer to end. Listing a test executable's tests happens when ctest
# starts it, and on a loaded machine that takes far more than the default five seconds. TIMEOUT gives
# the tests of an executable whose own checks catch a hang (the program's) longer than the default.
if(QUORVANE_SANITIZE OR QUORVANE_TSAN)
  set(QUORVANE_TEST_TIMEOUT 480)
else()
  set(QUORVANE_TEST_TIMEOUT 300)
endif()
# Most of a test file's compile time goes to parsing GoogleTest and the headers of the code it tests,
# which the test files of one executable share: compiled four to a unit, they are parsed once for four
# (about 60% less compile time). So a name a test file keeps to itself (its anonymous namespace, a
# file-scope using-directive) must not clash with another test file's of the same executable: name
# helpers after what they serve, or list the file in QUORVANE_TEST_UNITY_ALONE. A fixture of an
# anonymous namespace in a unit's later file is not a real ODR hazard, hence -Wno-subobject-linkage.
# QUORVANE_TEST_UNITY=OFF compiles each test file on its own.
option(QUORVANE_TEST_UNITY "Compile the test files of an executable four to a unit" ON)
# Test files compiled on their own: their file-scope using-directives make other files' names ambiguous.
set(QUORVANE_TEST_UNITY_ALONE memcard_library_test.cpp memcard_host_thread_test.cpp)
# The units include their files by paths relative to the unit, not absolute ones (as CMake's own unity
# build writes them), so a clone in another folder compiles the same text and hits the compiler cache.
function(quorvane_test_units target out)
  set(unit_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_units)
  set(result "")
  set(batch "")
  set(index 0)
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE)
    get_filename_component(name ${source} NAME)
    if(name IN_LIST QUORVANE_TEST_UNITY_ALONE OR NOT name MATCHES "\\.cpp$")
      list(APPEND result ${path})
      continue()
    endif()
    file(RELATIVE_PATH rel ${unit_dir} ${path})
    string(APPEND batch "#include \"${rel}\"\n")
    list(APPEND batch_files ${path})
    list(LENGTH batch_files count)
    if(count EQUAL 4)
      quorvane_write_test_unit(${unit_dir}/unit_${index}.cpp "${batch}")
      list(APPEND result ${unit_dir}/unit_${index}.cpp)
      math(EXPR index "${index} + 1")
      set(batch "")
      set(batch_files "")
    endif()
  endforeach()
  if(batch_files)
    quorvane_write_test_unit(${unit_dir}/unit_${index}.cpp "${batch}")
    list(APPEND result ${unit_dir}/unit_${index}.cpp)
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Rewrites a unit only when its text changes, so a reconfigure does not rebuild every test.
function(quorvane_write_test_unit file text)
  if(EXISTS ${file})
    file(READ ${file} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${file} "${text}")
endfunction()

# A parameterised test is named by its index, not its value: a printed value can be long or hold an
# address, and the name must be the same on every run for -R, --rerun-failed and the cost history.
function(quorvane_test_executable target label)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "SERIAL;TIMEOUT" "")
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${QUORVANE_TEST_TIMEOUT})
  endif()
  if(QUORVANE_TEST_UNITY)
    quorvane_test_units(${target} sources ${ARG_UNPARSED_ARGUMENTS})
  else()
    set(sources ${ARG_UNPARSED_ARGUMENTS})
  endif()
  add_executable(${target} ${sources})
  set_target_properties(${target} PROPERTIES QUORVANE_TEST_EXECUTABLE TRUE)
  target_link_libraries(${target} PRIVATE test_support GTest::gtest_main GTest::gmock console_delete_operators)
  quorvane_warnings(${target})
  if(QUORVANE_TEST_UNITY)
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(ARG_SERIAL)
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 120
      NO_PRETTY_VALUES
      TEST_FILTER "-${ARG_SERIAL}"
      PROPERTIES LABELS ${label} TIMEOUT ${ARG_TIMEOUT}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 120
      NO_PRETTY_VALUES
      TEST_FILTER "${ARG_SERIAL}"
      PROPERTIES LABELS ${label} TIMEOUT ${ARG_TIMEOUT} RUN_SERIAL TRUE
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  else()
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 120
      NO_PRETTY_VALUES
      PROPERTIES LABELS ${label} TIMEOUT ${ARG_TIMEOUT}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  quorvane_label_slow_tests(${target} ${label})
endfunction()

# Tests named in testing/slow-tests.txt also get the label `slow`, so the inner loop can leave them
# out (`ctest --preset dev -LE slow`); CI runs them all. The discovered tests exist only when ctest
# runs, so the labels are set by a file ctest includes after the discovery's own; a name the
# directory does not have is ignored there.
function(quorvane_label_slow_tests target label)
  file(STRINGS ${CMAKE_SOURCE_DIR}/testing/slow-tests.txt names REGEX "^[^#]")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/testing/slow-tests.txt)
  set(text "")
  foreach(name IN LISTS names)
    string(APPEND text "set_tests_properties([==[${name}]==] PROPERTIES LABELS \"${label};slow\")\n")
  endforeach()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_slow.cmake)
  quorvane_write_test_unit(${file} "${text}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# The level of a target by the folder that defines it (see the layering rule at the top), or nothing
# for targets outside the project's levels.
function(quorvane_level_of source_dir out)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${source_dir})
  set(level "")
  if(rel MATCHES "^platform(/|$)")
    set(level "0 platform")
  elseif(rel MATCHES "^(testing|game/program/tests)(/|$)")
    set(level "1 testing")
  elseif(rel MATCHES "^x-platform/packages/(morwel_common|Allocator|kettra_common|kettra_rt_math|vantrel)(/|$)")
    set(level "1 foundation")
  elseif(rel MATCHES "^x-platform/tarn_runtime(/|$)")
    set(level "2 runtime")
  elseif(rel MATCHES "^x-platform/")
    set(level "3 engine")
  elseif(rel MATCHES "^game/libraries/")
    set(level "4 game")
  elseif(rel MATCHES "^game/program(/|$)")
    set(level "5 program")
  elseif(rel MATCHES "^(bench|fuzz)(/|$)")
    set(level "6 tool")
  endif()
  set(${out} "${level}" PARENT_SCOPE)
endfunction()

function(quorvane_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    quorvane_collect_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Writes, for the include check (cmake/tools/check_includes.cpp), one block per library or executable of
# the project's levels (test executables aside: a test may reach into the package it tests):
#   target <name> <package folder>
#   includes <the include folders its sources are compiled with>
#   sources <its source files>
function(quorvane_write_include_graph file)
  quorvane_collect_targets(${CMAKE_SOURCE_DIR} targets)
  set(blocks "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(is_test ${target} QUORVANE_TEST_EXECUTABLE)
    if(NOT type MATCHES "LIBRARY|EXECUTABLE" OR is_test)
      continue()
    endif()
    get_target_property(source_dir ${target} SOURCE_DIR)
    quorvane_level_of(${source_dir} level)
    if(NOT level OR level MATCHES "tool")
      continue()
    endif()
    if(type STREQUAL "INTERFACE_LIBRARY")
      set(includes "$<TARGET_PROPERTY:${target},INTERFACE_INCLUDE_DIRECTORIES>")
      set(sources "")
    else()
      set(includes "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
      get_target_property(sources ${target} SOURCES)
    endif()
    string(APPEND blocks "target ${target} ${source_dir}\nincludes ${includes}\nsources ${sources}\n")
  endforeach()
  file(GENERATE OUTPUT ${file} CONTENT "${blocks}")
endfunction()

# Writes the project's link graph, one line per library or executable:
#   <target> <level number> <level name> <library|executable> : <linked project targets>...
function(quorvane_write_link_graph file)
  quorvane_collect_targets(${CMAKE_SOURCE_DIR} targets)
  set(lines "")
  set(archives "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "LIBRARY|EXECUTABLE")
      continue()
    endif()
    get_target_property(source_dir ${target} SOURCE_DIR)
    quorvane_level_of(${source_dir} level)
    if(NOT level)
      continue()
    endif()
    set(links "")
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(items ${target} ${property})
      if(NOT items)
        continue()
      endif()
      foreach(item IN LISTS items)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
        if(TARGET "${item}")
          get_target_property(imported ${item} IMPORTED)
          if(NOT imported)
            list(APPEND links ${item})
          endif()
        endif()
      endforeach()
    endforeach()
    list(REMOVE_DUPLICATES links)
    list(JOIN links " " links)
    set(kind library)
    if(type STREQUAL "EXECUTABLE")
      set(kind executable)
    endif()
    string(APPEND lines "${target} ${level} ${kind} : ${links}\n")
    if(type STREQUAL "STATIC_LIBRARY")
      string(APPEND archives "${target} ${level} $<TARGET_FILE:${target}>\n")
    endif()
  endforeach()
  file(WRITE ${file} "${lines}")
  # The libraries' archives, whose symbols the check reads: "<target> <level> <level name> <archive>".
  file(GENERATE OUTPUT ${file}.libraries CONTENT "${archives}")
endfunction()

# The project's static libraries a target reaches through its links, itself excluded.
function(quorvane_static_closure target out)
  set(pending ${target})
  set(seen "")
  set(result "")
  while(pending)
    list(POP_FRONT pending current)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(items ${current} ${property})
      if(NOT items)
        continue()
      endif()
      foreach(item IN LISTS items)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
        if(NOT TARGET "${item}" OR item IN_LIST seen)
          continue()
        endif()
        list(APPEND seen ${item})
        get_target_property(imported ${item} IMPORTED)
        if(imported)
          continue()
        endif()
        list(APPEND pending ${item})
        get_target_property(type ${item} TYPE)
        if(type STREQUAL "STATIC_LIBRARY")
          list(APPEND result ${item})
        endif()
      endforeach()
    endforeach()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Every executable of the project loads every member of each project static library it reaches (see the
# registration rule at the top). The archives stay on the link line as well; a member already loaded is
# not loaded twice.
function(quorvane_link_whole)
  quorvane_collect_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    quorvane_static_closure(${target} libraries)
    if(libraries)
      list(TRANSFORM libraries REPLACE "^(.+)$" "$<TARGET_FILE:\\1>")
      list(JOIN libraries " " libraries)
      target_link_options(${target} PRIVATE "SHELL:-Wl,--whole-archive ${libraries} -Wl,--no-whole-archive")
    endif()
  endforeach()
endfunction()

# The libraries run under every test: at -O0 a run of the program through the test disc takes about three
# times as long as at -O1, and the program's runs are most of the suite's time. So in the debug presets the
# libraries are compiled at -O1, with -g1 (line tables, enough for backtraces and sanitizer reports), which
# together cost no more compile time than -O0 with full debug information. The test files stay at -O0,
# also with line tables only: full debug information made their compiles about a tenth slower and the
# test files are most of a cold build (a library of test code says so with the target property
# QUORVANE_TEST_CODE and is compiled as the tests are). QUORVANE_DEBUG_LIBRARIES=ON compiles both for a debugger.
option(QUORVANE_DEBUG_LIBRARIES "Debug builds: compile the libraries unoptimised and the tests with full debug information" OFF)
function(quorvane_optimise_libraries)
  if(QUORVANE_DEBUG_LIBRARIES)
    return()
  endif()
  quorvane_collect_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(test_code ${target} QUORVANE_TEST_CODE)
    if(test_code)
      target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-g1>)
    elseif(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY")
      target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O1 -g1>)
    elseif(type STREQUAL "EXECUTABLE" AND target MATCHES "_tests$")
      target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-g1>)
    endif()
  endforeach()
endfunction()
