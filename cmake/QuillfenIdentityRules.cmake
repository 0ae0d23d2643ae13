# Everything that ties a build to one payload and one publisher, and the rules
# the values must keep. A publisher overrides these on the cmake command line
# (-DQUILLFEN_...=...). Runs as part of the configure step and on its own in
# script mode (cmake -D... -P), where the tests check its refusals.

get_filename_component(_quillfen_top "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

set(QUILLFEN_PROFILE "sample" CACHE STRING "Session profile: 'sample' (loopback only) or 'production'")
set_property(CACHE QUILLFEN_PROFILE PROPERTY STRINGS sample production)

set(QUILLFEN_PAYLOAD_TORRENT "${_quillfen_top}/res/sample/Brantoria_CN_20091125.exe.torrent"
    CACHE FILEPATH "The payload's .torrent file, built into the program")
set(QUILLFEN_PAYLOAD_DIGEST "" CACHE STRING "MD5 of the payload file, 32 lowercase hex digits (empty: the sample payload's)")
if(QUILLFEN_PAYLOAD_DIGEST STREQUAL "")
  # Read at every configure, so the build follows res/sample when the sample changes.
  file(READ "${_quillfen_top}/res/sample/payload.md5" QUILLFEN_PAYLOAD_DIGEST)
  string(STRIP "${QUILLFEN_PAYLOAD_DIGEST}" QUILLFEN_PAYLOAD_DIGEST)
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_quillfen_top}/res/sample/payload.md5")
  endif()
endif()
set(QUILLFEN_INSTALLER_NAME "Brantoria_CN_20091125.exe" CACHE STRING "The installer's file name; equals the torrent's name")
set(QUILLFEN_WINDOW_TITLE "《Lumatrel》客户端下载器" CACHE STRING "Title of the main window")
set(QUILLFEN_NEWS_URL "http://127.0.0.1:9880/dlpatch/dlpatch.html" CACHE STRING "The publisher's news page")
set(QUILLFEN_REGISTRY_KEY "Orvanel" CACHE STRING "Publisher key word of the stored settings")
set(QUILLFEN_DHT_NODE "127.0.0.1:9810" CACHE STRING "The publisher's own DHT node, address:port")
set(QUILLFEN_DHT_NODE_IPV6 "" CACHE STRING "The publisher's own IPv6 DHT node, [address]:port (empty: none)")
set(QUILLFEN_DHT_ROUTERS "127.0.0.1:6881;127.0.0.1:6881;127.0.0.1:554"
    CACHE STRING "Three DHT routers, host:port each, separated by semicolons")

function(quillfen_identity_error what)
  message(FATAL_ERROR "Quillfen identity: ${what}\n"
    "Fix the QUILLFEN_* cache variables (see docs/publisher.md, 'Configuring a downloader').")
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
if(NOT QUILLFEN_DHT_NODE_IPV6 STREQUAL "" AND NOT QUILLFEN_DHT_NODE_IPV6 MATCHES "^\\[[0-9A-Fa-f:.]*:[0-9A-Fa-f:.]*\\]:[0-9]+$")
  quillfen_identity_error("QUILLFEN_DHT_NODE_IPV6 '${QUILLFEN_DHT_NODE_IPV6}' is not [IPv6-address]:port.")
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

# The sample's DHT contacts are on loopback; a production build that kept them
# would ship a DHT that can never find anyone. The IPv6 node is optional, but
# on loopback ([::1], [::], [::ffff:127.x.x.x]) it is refused the same way.
if(QUILLFEN_PROFILE STREQUAL "production")
  foreach(_contact IN LISTS QUILLFEN_DHT_NODE QUILLFEN_DHT_ROUTERS QUILLFEN_DHT_NODE_IPV6)
    if(_contact MATCHES "^(127\\.|localhost:|0\\.0\\.0\\.0:|\\[(0*:)*:?0*1?\\]:|\\[::(ffff:)?127\\.)")
      quillfen_identity_error("a production build needs the publisher's own DHT contacts: '${_contact}' is on \
this machine only. Set QUILLFEN_DHT_NODE and QUILLFEN_DHT_ROUTERS, and QUILLFEN_DHT_NODE_IPV6 if any \
(loopback contacts belong to the sample profile).")
    endif()
  endforeach()
endif()
