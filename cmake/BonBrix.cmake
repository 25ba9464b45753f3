# Shared build helpers: warnings, sanitizers and the per-folder layout.

# Adds every immediate sub-folder of DIR that holds a CMakeLists.txt, in name order.
function(bonbrix_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

function(bonbrix_add_optional_subdirectory dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# Warnings for the project's own code (never for third-party headers, which come in as SYSTEM).
function(bonbrix_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wno-unused-parameter)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # -Wrestrict is off: GCC 12 reports it from inside std::string at -O2 where no overlap exists.
    target_compile_options(${target} PRIVATE -Wshadow=local -Wno-restrict)
  endif()
  if(BONBRIX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(BONBRIX_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(BONBRIX_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT BONBRIX_SANITIZE STREQUAL "")
  message(FATAL_ERROR "BONBRIX_SANITIZE must be empty, address or thread")
endif()

# A library (static, or shared with BONBRIX_SHARED_LIBS) of the project's own code from every .cpp below the current folder, except the
# files whose paths match an EXCLUDE regular expression.
#   bonbrix_library(NAME [SOURCES_DIR dir] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...] [INCLUDE_ROOT dir]
#                   [EXCLUDE regex ...])
function(bonbrix_library name)
  cmake_parse_arguments(ARG "" "SOURCES_DIR;INCLUDE_ROOT" "PUBLIC_LIBS;PRIVATE_LIBS;EXCLUDE" ${ARGN})
  if(NOT ARG_SOURCES_DIR)
    set(ARG_SOURCES_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_SOURCES_DIR}/*.cpp ${ARG_SOURCES_DIR}/*.h)
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  if(BONBRIX_SHARED_LIBS)
    add_library(${name} SHARED ${sources})
  else()
    add_library(${name} STATIC ${sources})
  endif()
  if(ARG_INCLUDE_ROOT)
    target_include_directories(${name} PUBLIC ${ARG_INCLUDE_ROOT})
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  bonbrix_warnings(${name})
endfunction()

# A GoogleTest executable from every .cpp in the current folder, registered with CTest.
#   bonbrix_test_suite(NAME LIBS ... [LABELS ...])
# Label "threaded" marks suites that the ThreadSanitizer stage runs.
#   PROPERTIES: further ctest properties of every test of the suite (fixtures, environment)
function(bonbrix_test_suite name)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS;PROPERTIES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  bonbrix_warnings(${name})
  set(properties TIMEOUT 300)
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  list(APPEND properties ${ARG_PROPERTIES})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# A Google Benchmark executable from every .cpp in the current folder (not a test).
function(bonbrix_benchmark name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  bonbrix_warnings(${name})
endfunction()

# The question content that the tests' reference server serves, built with the pack tool by
# tests/e2e (target e2e_test_content), for targets that include tests/e2e/TestPacks.h.
#   bonbrix_use_test_content(TARGET [PUBLIC])   PUBLIC: for a library whose users include it too
set(BONBRIX_TEST_CONTENT_DIR ${CMAKE_BINARY_DIR}/tests/e2e/content)
function(bonbrix_use_test_content target)
  set(scope PRIVATE)
  if(ARGV1 STREQUAL "PUBLIC")
    set(scope PUBLIC)
  endif()
  target_compile_definitions(${target} ${scope} BONBRIX_TEST_CONTENT_DIR="${BONBRIX_TEST_CONTENT_DIR}")
  add_dependencies(${target} e2e_test_content)
endfunction()
