# Shared compile options of the project's own code.
add_library(vorn_options INTERFACE)
target_compile_options(vorn_options INTERFACE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
# AddressSanitizer and UBSan (with the out-of-range float-to-integer casts, which UBSan's
# default set leaves out); any report ends the program, so that a test fails on it. g++ 12
# warns of uninitialised members inside <regex> and <functional> only when instrumenting;
# that warning stays on in the normal build.
if(VORN_ASAN)
  set(vorn_sanitize -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all)
  target_compile_options(vorn_options INTERFACE ${vorn_sanitize} -fno-omit-frame-pointer -Wno-maybe-uninitialized)
  target_link_options(vorn_options INTERFACE ${vorn_sanitize})
endif()

# vorn_library(<target> <folder under src/> DEPS ... PRIVATE ...)
# One library per source folder; the folder's *.cpp files are its sources.
function(vorn_library target folder)
  cmake_parse_arguments(L "" "" "DEPS;PRIVATE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${L_DEPS} PRIVATE vorn_options ${L_PRIVATE})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${L_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY VORN_LIBRARIES ${target})
endfunction()

# vorn_test_folder(<folder under tests/> LIBS ...)
# One test executable per test folder, every TEST a CTest test.
function(vorn_test_folder folder)
  cmake_parse_arguments(T "" "" "LIBS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  string(REPLACE "/" "_" name "test_${folder}")
  add_executable(${name} ${srcs})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  target_link_libraries(${name} PRIVATE vorn_options vorn_test_support ${T_LIBS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    VORN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VORN_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # Tests may load the generated sample assets (bin/data).
  if(TARGET sample_assets)
    add_dependencies(${name} sample_assets)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${folder};${T_LABELS}" TIMEOUT 300)
endfunction()
