# Shared build settings and the one-line test registration.

function(penloft_strict_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_BYTEARRAY QT_NO_URL_CAST_FROM_STRING
                                               QT_USE_QSTRINGBUILDER OPENSSL_SUPPRESS_DEPRECATED)
endfunction()

# Collects the sources of one folder tree (headers included, so moc sees them).
function(penloft_collect_sources out_var)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h")
    list(APPEND files ${found})
  endforeach()
  set(${out_var} ${files} PARENT_SCOPE)
endfunction()

# penloft_add_qtest(name source... [LIBS lib...]): one Qt Test executable, run offscreen by CTest.
function(penloft_add_qtest name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE PenloftCore Qt6::Test ${ARG_LIBS})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests/support")
  target_compile_definitions(${name} PRIVATE
    PENLOFT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PENLOFT_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  penloft_strict_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_DISABLE_STACK_DUMP=1;PENLOFT_TEST=1"
    TIMEOUT 300)
endfunction()
