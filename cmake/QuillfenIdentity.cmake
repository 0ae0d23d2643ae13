# Everything that ties a build to one payload and one publisher.
# A publisher overrides these on the cmake command line (-DQUILLFEN_...=...).

set(QUILLFEN_PROFILE "sample" CACHE STRING "Session profile: 'sample' (loopback only) or 'production'")
set_property(CACHE QUILLFEN_PROFILE PROPERTY STRINGS sample production)

set(QUILLFEN_PAYLOAD_TORRENT "${PROJECT_SOURCE_DIR}/res/sample/Brantoria_CN_20091125.exe.torrent"
    CACHE FILEPATH "The payload's .torrent file, built into the program")
set(QUILLFEN_PAYLOAD_DIGEST "" CACHE STRING "MD5 of the payload file, 32 lowercase hex digits (empty: the sample payload's)")
if(QUILLFEN_PAYLOAD_DIGEST STREQUAL "")
  # Read at every configure, so the build follows res/sample when the sample changes.
  file(READ "${PROJECT_SOURCE_DIR}/res/sample/payload.md5" QUILLFEN_PAYLOAD_DIGEST)
  string(STRIP "${QUILLFEN_PAYLOAD_DIGEST}" QUILLFEN_PAYLOAD_DIGEST)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/res/sample/payload.md5")
endif()
set(QUILLFEN_INSTALLER_NAME "Brantoria_CN_20091125.exe" CACHE STRING "The installer's file name; equals the torrent's name")
set(QUILLFEN_WINDOW_TITLE "《Lumatrel》客户端下载器" CACHE STRING "Title of the main window")
set(QUILLFEN_NEWS_URL "http://127.0.0.1:9880/dlpatch/dlpatch.html" CACHE STRING "The publisher's news page")
set(QUILLFEN_REGISTRY_KEY "Orvanel" CACHE STRING "Publisher key word of the stored settings")
set(QUILLFEN_DHT_NODE "127.0.0.1:9810" CACHE STRING "The publisher's own DHT node, address:port")
set(QUILLFEN_DHT_ROUTERS "127.0.0.1:6881;127.0.0.1:6881;127.0.0.1:554"
    CACHE STRING "Three DHT routers, host:port each, separated by semicolons")

function(quillfen_identity_error what)
  message(FATAL_ERROR "Quillfen identity: ${what}\n"
    "Fix the QUILLFEN_* cache variables (see README, 'Building for a real payload').")
endfunction()

if(NOT QUILLFEN_PROFILE MATCHES "^(sample|production)$")
  quillfen_identity_error("QUILLFEN_PROFILE must be 'sample' or 'production', not '${QUILLFEN_PROFILE}'.")
endif()
if(NOT QUILLFEN_PAYLOAD_DIGEST MATCHES "^[0-9a-f]+$")
  quillfen_identity_error("QUILLFEN_PAYLOAD_DIGEST '${QUILLFEN_PAYLOAD_DIGEST}' is not lowercase hexadecimal.")
endif()
string(LENGTH "${QUILLFEN_PAYLOAD_DIGEST}" _digest_length)
if(NOT _digest_length EQUAL 32)
  quillfen_identity_error("QUILLFEN_PAYLOAD_DIGEST must have 32 hex digits, it has ${_digest_length}.")
endif()
if(NOT EXISTS "${QUILLFEN_PAYLOAD_TORRENT}")
  quillfen_identity_error("QUILLFEN_PAYLOAD_TORRENT '${QUILLFEN_PAYLOAD_TORRENT}' does not exist.")
endif()
if(NOT QUILLFEN_NEWS_URL MATCHES "^https?://[^/]+/")
  quillfen_identity_error("QUILLFEN_NEWS_URL '${QUILLFEN_NEWS_URL}' is not an http(s) address.")
endif()
if(NOT QUILLFEN_DHT_NODE MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+:[0-9]+$")
  quillfen_identity_error("QUILLFEN_DHT_NODE '${QUILLFEN_DHT_NODE}' is not IPv4-address:port.")
endif()
list(LENGTH QUILLFEN_DHT_ROUTERS _router_count)
if(NOT _router_count EQUAL 3)
  quillfen_identity_error("QUILLFEN_DHT_ROUTERS must name three host:port routers, it names ${_router_count}.")
endif()
foreach(_router IN LISTS QUILLFEN_DHT_ROUTERS)
  if(NOT _router MATCHES "^[A-Za-z0-9.-]+:[0-9]+$")
    quillfen_identity_error("DHT router '${_router}' is not host:port.")
  endif()
endforeach()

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
