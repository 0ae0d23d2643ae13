# The build's identity: the rules, then the torrent checked against the installer
# name and the generated header.
include(${CMAKE_CURRENT_LIST_DIR}/QuillfenIdentityRules.cmake)

# The torrent must be valid bencoding whose info name is the installer's file name.
# A small checker of our own is compiled and run on the host for that.
try_run(_check_run _check_compile
  "${CMAKE_BINARY_DIR}/identity-check"
  "${PROJECT_SOURCE_DIR}/tools/identity/torrent_name_check.cpp"
  CMAKE_FLAGS "-DCMAKE_CXX_STANDARD=20"
  COMPILE_OUTPUT_VARIABLE _check_compile_output
  RUN_OUTPUT_VARIABLE _torrent_name
  ARGS "${QUILLFEN_PAYLOAD_TORRENT}")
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
