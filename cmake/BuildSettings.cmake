# Settings of the build. They are written into a generated header (tolvani/BuildSettings.h) so that
# no key or address is a literal in the code. For local play the addresses can also be overridden at
# run time by flags (--api-url, --socket-url) or the environment (TOLVANI_API_URL, TOLVANI_SOCKET_URL).
set(TOLVANI_APIURL "http://127.0.0.1:4100/" CACHE STRING "Web API base URL, ending in /")
set(TOLVANI_SOCKETURL "ws://127.0.0.1:4200/socket.io/?EIO=4&transport=websocket" CACHE STRING "Match server URL")
set(TOLVANI_PUSHURL "http://127.0.0.1:4300/" CACHE STRING "Push service URL")
set(TOLVANI_PUSH_APP_ID "b51e0d94-2a7c-4f63-a8e1-59c3f7d2064e" CACHE STRING "The push service's id of this app")
set(TOLVANI_IDENTITY_URL "http://127.0.0.1:4400/" CACHE STRING "Outside identity service base URL, ending in /")
set(TOLVANI_IDENTITY_CLIENT_ID "27" CACHE STRING "The app's client number at the identity service")
set(TOLVANI_IDENTITY_REDIRECT_URI "tolvani://auth/callback" CACHE STRING "The redirect URI registered at the identity service")
set(TOLVANI_VOICEURL "ws://127.0.0.1:4500/voice" CACHE STRING "Voice relay URL")
set(TOLVANI_VOICE_APP_ID "7a41c9e05b2d8f36a0e4c71b9d52f8e3" CACHE STRING "The voice service's application id (32 lower-case hexadecimal digits)")
set(TOLVANI_VERSION 6 CACHE STRING "The app's version code")
set(TOLVANI_SESSION_DATA "QTuDUpjbxSsjzDvh6AfADyeMbCzOQoBcJya3PrE3IvZyLSEQK6K4AkitV93es1EsBgK4ESmpmPPykQhY76xwPPUsN2UJP4St1g9ApyzxnzdFsAQeBgklStJyc0k1oNK5jJXHVGZCB3jXmO5h5Hs5HMAP835w9gXqun6aKvY6TsxIcAVM2F2czko7l5i6fzAaK3iZbfLNMgorf31ExPmp74m2KtIi54Ts70lDnE51TCOqwqff6IEL" CACHE STRING "Developer access value sent as session-data in developer mode")
# The app package the update button downloads, and the SHA-256 digest published with it; a package
# whose digest differs is never installed. The default is the stand-in web API's test package.
set(TOLVANI_UPDATE_URL "http://127.0.0.1:4100/dev/update/quorvel.apk" CACHE STRING "App package download address")
set(TOLVANI_UPDATE_SHA256 "9dd0227a3ce6640f4e3ff36fd97b7db4158c7a4b6f5f47579c3f478c36ce96a7" CACHE STRING "SHA-256 of the package at TOLVANI_UPDATE_URL, hexadecimal")
set(TOLVANI_DEVELOPER_MODE OFF CACHE BOOL "Title screen developer mode (ISDeveloperMode)")
set(TOLVANI_MD5_KEY "qjgqEjuyGGHK jpRgBt VCpTgCE2f87h3giCoSVwEtuLQrbT9gBGpv3fEodABd NkWpazSvoQGvDB4l9uTF3hwkH8kmIrcZeyjPYxYZKSQnyepK0bUj ArQb3ODcJtEsCukJfK 4PKgqs 3UUZAchb8f7jK8EmfqKa5g2IhOAjocvgv7HmroQsTLiKoACxD62c37UEtIt3RwF 6QBSBqPUN1Cx4dYWC tarpA XZljGnTvIOsLK9JMVmlVsdxYJoLWjKQ9tItG T baIdNGSPFFiR1OPjZTkMksooHPX5jNR8TCFscyBBnVQwCbNcq0DxMa1EV8QVsHnzEmIwQrEm7xTvBKHA8gSOLbFEQFjr80Gr6b4T5hfKKdNj U2O3XcGRPXwnEIKAOmP4OTCMeUKWJKYTG3U56ZWE" CACHE STRING "Check-digest key of the local store (418 characters)")
set(TOLVANI_DIGEST_SCALE "0.7317" CACHE STRING "Scale factor of the local store's check digest (below 1)")
set(TOLVANI_DIGEST_OFFSET 11 CACHE STRING "Fixed offset of the local store's check digest")
set(TOLVANI_SCRAMBLE_SEED_KEY "Tolvani local store key: replaced by the device identifier before first use" CACHE STRING "Scramble key before Init")

string(LENGTH "${TOLVANI_MD5_KEY}" md5_key_length)
if(NOT md5_key_length EQUAL 418)
  message(FATAL_ERROR "TOLVANI_MD5_KEY must be 418 characters, it has ${md5_key_length}")
endif()

if(TOLVANI_DEVELOPER_MODE)
  set(TOLVANI_DEVELOPER_MODE_VALUE 1)
else()
  set(TOLVANI_DEVELOPER_MODE_VALUE 0)
endif()
if(CMAKE_BUILD_TYPE STREQUAL "Debug" OR TOLVANI_DEVELOPER_MODE)
  set(TOLVANI_DEVELOPMENT_BUILD 1)
else()
  set(TOLVANI_DEVELOPMENT_BUILD 0)
endif()

set(TOLVANI_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in ${TOLVANI_GENERATED_DIR}/tolvani/BuildSettings.h @ONLY)
add_library(tolvani_build_settings INTERFACE)
target_include_directories(tolvani_build_settings INTERFACE ${TOLVANI_GENERATED_DIR})
