# The build's identity: the rules, then the torrent checked against the installer
# name and the generated header.
include(${CMAKE_CURRENT_LIST_DIR}/QuillfenIdentityRules.cmake)

# The torrent must be valid bencoding whose info name is the installer's file name.
# A small checker of our own is compiled and run on the host for that; when
# cross-compiling (for Windows), with the build machine's own compiler.
set(_checker_source "${PROJECT_SOURCE_DIR}/tools/identity/torrent_name_check.cpp")
if(CMAKE_CROSSCOMPILING)
  find_program(QUILLFEN_HOST_CXX NAMES c++ g++ clang++ REQUIRED DOC "The build machine's C++ compiler")
  set(_checker "${CMAKE_BINARY_DIR}/identity-check/torrent_name_check")
  set(_check_compile TRUE)
  if(NOT EXISTS "${_checker}" OR "${_checker_source}" IS_NEWER_THAN "${_checker}")
    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/identity-check")
    execute_process(COMMAND "${QUILLFEN_HOST_CXX}" -std=c++20 -O1 -o "${_checker}" "${_checker_source}"
      RESULT_VARIABLE _check_compile_result
      OUTPUT_VARIABLE _check_compile_output ERROR_VARIABLE _check_compile_output)
    if(NOT _check_compile_result EQUAL 0)
      set(_check_compile FALSE)
    endif()
  endif()
  if(_check_compile)
    execute_process(COMMAND "${_checker}" "${QUILLFEN_PAYLOAD_TORRENT}"
      RESULT_VARIABLE _check_run OUTPUT_VARIABLE _torrent_name ERROR_VARIABLE _torrent_name)
  endif()
else()
  try_run(_check_run _check_compile
    "${CMAKE_BINARY_DIR}/identity-check"
    "${_checker_source}"
    CMAKE_FLAGS "-DCMAKE_CXX_STANDARD=20"
    COMPILE_OUTPUT_VARIABLE _check_compile_output
    RUN_OUTPUT_VARIABLE _torrent_name
    ARGS "${QUILLFEN_PAYLOAD_TORRENT}")
endif()
if(NOT _check_compile)
  message(FATAL_ERROR "Could not build the torrent identity checker:\n${_check_compile_output}")
endif()
string(STRIP "${_torrent_name}" _torrent_name)
if(NOT _check_run EQUAL 0)
  quillfen_identity_error("QUILLFEN_PAYLOAD_TORRENT '${QUILLFEN_PAYLOAD_TORRENT}' is not a valid torrent: ${_torrent_name}")
endif()
if(NOT _torrent_name STREQUAL QUILLFEN_INSTALLER_NAME)
  quillfen_identity_error("the torrent's name '${_torrent_name}' differs from QUILLFEN_INSTALLER_NAME '${QUILLFEN_INSTALLER_NAME}'.")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QUILLFEN_PAYLOAD_TORRENT}")

# C++ string literals for the generated header.
list(GET QUILLFEN_DHT_ROUTERS 0 QUILLFEN_DHT_ROUTER_1)
list(GET QUILLFEN_DHT_ROUTERS 1 QUILLFEN_DHT_ROUTER_2)
list(GET QUILLFEN_DHT_ROUTERS 2 QUILLFEN_DHT_ROUTER_3)
if(QUILLFEN_PROFILE STREQUAL "production")
  set(QUILLFEN_PROFILE_IS_PRODUCTION 1)
else()
  set(QUILLFEN_PROFILE_IS_PRODUCTION 0)
endif()
set(QUILLFEN_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${PROJECT_SOURCE_DIR}/src/core/BuildIdentity.h.in"
               "${QUILLFEN_GENERATED_DIR}/BuildIdentity.h" @ONLY)
message(STATUS "Quillfen identity: profile ${QUILLFEN_PROFILE}, payload ${QUILLFEN_INSTALLER_NAME}, digest ${QUILLFEN_PAYLOAD_DIGEST}")
