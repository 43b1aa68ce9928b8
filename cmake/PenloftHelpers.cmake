# Shared build settings and the one-line test registration.

function(penloft_strict_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(PENLOFT_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_BYTEARRAY QT_NO_URL_CAST_FROM_STRING
                                               QT_USE_QSTRINGBUILDER OPENSSL_SUPPRESS_DEPRECATED)
endfunction()

# penloft_log_layer(target layer): a plain PlLog::log(line) in the target's code logs in the
# category of that layer (Platform, Kit, Store or App; see Platform/foundation/PlLog.h).
function(penloft_log_layer target layer)
  target_compile_definitions(${target} PRIVATE PENLOFT_LOG_LAYER=${layer})
endfunction()

# Collects the sources of one folder tree (headers included, so moc sees them). Folders that do
# not exist yet are skipped.
function(penloft_collect_sources out_var)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h")
    list(APPEND files ${found})
  endforeach()
  set(${out_var} ${files} PARENT_SCOPE)
endfunction()

# penloft_add_resource_folder(target name prefix folder [EXCLUDE file...]): every file below
# `folder` (code and build files aside) compiled into `target` under `prefix`, with its path
# relative to the folder. Linked objects register themselves, so nobody calls an init function.
function(penloft_add_resource_folder target name prefix folder)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  set(base "${CMAKE_CURRENT_SOURCE_DIR}/${folder}")
  file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE "${base}" "${base}/*")
  list(FILTER found EXCLUDE REGEX "(\\.cpp|\\.h|\\.qrc|CMakeLists\\.txt)$")
  if(ARG_EXCLUDE)
    list(REMOVE_ITEM found ${ARG_EXCLUDE})
  endif()
  list(TRANSFORM found PREPEND "${folder}/")
  if(found)
    qt_add_resources(${target} ${name} PREFIX "${prefix}" BASE "${folder}" FILES ${found})
  endif()
endfunction()

# penloft_add_qtest(name source... LIBS lib...): one Qt Test executable, run offscreen by CTest.
# A test links only the layer it tests.
# The tests share one precompiled header of the Qt headers they use most: compiling those headers
# again for every test executable took most of the tests' build time.
function(penloft_test_settings target)
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/support")
  target_compile_definitions(${target} PRIVATE
    PENLOFT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PENLOFT_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  penloft_strict_warnings(${target})
endfunction()

# Every test runs through scripts/test-program.sh, on a session bus and a keyring of its own, so
# that tests running at the same time never meet there.
function(penloft_add_qtest name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  if(NOT TARGET penloft_test_pch)
    add_library(penloft_test_pch OBJECT "${PROJECT_SOURCE_DIR}/tests/support/PenloftTestPch.cpp")
    target_link_libraries(penloft_test_pch PRIVATE Qt6::Widgets Qt6::Test Qt6::Network)
    target_precompile_headers(penloft_test_pch PRIVATE "${PROJECT_SOURCE_DIR}/tests/support/PenloftTestPch.h")
    penloft_test_settings(penloft_test_pch)
  endif()
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test)
  target_precompile_headers(${name} REUSE_FROM penloft_test_pch)
  penloft_test_settings(${name})
  add_test(NAME ${name} COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/test-program.sh" $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_DISABLE_STACK_DUMP=1"
    TIMEOUT 300)
endfunction()
