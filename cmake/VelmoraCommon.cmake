# Compiler settings shared by every target of ours (not by third-party code).
function(velmora_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  if(WIN32)
    target_compile_definitions(${target} PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
  endif()
  if(VELMORA_SANITIZE AND NOT WIN32)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
  # Coverage for the fuzzer to steer by; the fuzz targets link its runtime.
  if(VELMORA_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# A GoogleTest executable. Under the cross build ctest runs it through Wine;
# GROUP names the Wine prefix that its cases share.
function(velmora_gtest name)
  cmake_parse_arguments(ARG "SERIAL" "GROUP" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  velmora_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} gtest gtest_main)
  if(NOT ARG_GROUP)
    set(ARG_GROUP ${name})
  endif()
  # SERIAL: the tests need the keyboard focus of the one display that every
  # Windows test shares, so nothing else may run beside them.
  set(serial)
  if(ARG_SERIAL)
    set(serial RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "VELMORA_TEST_GROUP=${ARG_GROUP}" TIMEOUT 120 ${serial})
endfunction()

# The version resource of a program or module, from the project's version.
function(velmora_version_resource out_var file_name description file_type)
  set(VELMORA_FILE_NAME ${file_name})
  set(VELMORA_FILE_DESCRIPTION ${description})
  set(VELMORA_FILE_TYPE ${file_type})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${file_name}.version.rc)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${out} @ONLY)
  set(${out_var} ${out} PARENT_SCOPE)
endfunction()
