# Every outside library the suite links, found once for all folders.
find_package(Qt6 6.4 REQUIRED COMPONENTS
  Core Gui Widgets Network Xml Sql DBus PrintSupport Concurrent Test
  HttpServer WebEngineCore Qml Multimedia)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Cups REQUIRED)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SPANDSP REQUIRED IMPORTED_TARGET spandsp)
pkg_check_modules(SPEEX REQUIRED IMPORTED_TARGET speex)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(LIBTIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(POPPLER_QT6 REQUIRED IMPORTED_TARGET poppler-qt6)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-keysyms)
# Country names in the user's language (the preferences).
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)

# Only the message codec of libcapi20 is wanted: its shared library sets up
# shared memory in every process from a constructor, so link the archive.
find_library(CAPI20_STATIC_LIBRARY NAMES libcapi20.a REQUIRED)
find_path(CAPI20_INCLUDE_DIR NAMES capi20.h REQUIRED)
add_library(capi20_codec STATIC IMPORTED GLOBAL)
set_target_properties(capi20_codec PROPERTIES
  IMPORTED_LOCATION ${CAPI20_STATIC_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${CAPI20_INCLUDE_DIR})

if(PARLOVO_BUILD_TESTS)
  find_package(GTest REQUIRED)
  pkg_check_modules(XCB_XTEST REQUIRED IMPORTED_TARGET xcb xcb-xtest)
  include(GoogleTest)
endif()
if(PARLOVO_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
