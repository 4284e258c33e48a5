# The Windows cross-build's JPEG and PNG decoders: libjpeg-turbo and libspng
# built by windows_libraries.sh from Debian's source packages, at the versions
# of the Linux build's packages, so that both builds decode to the same
# pixels. Debian has no MinGW-w64 build of either; its zlib for MinGW-w64
# (libz-mingw-w64-dev) is taken as it is.
# Included by the top-level CMakeLists.txt when cross-building for Windows;
# it builds the libraries at configure time, into the build folder's
# debian-sources/, and links them into the static .exe through the target
# cgreel_decoder_libraries (and cgreel_turbojpeg_library for the TurboJPEG
# API).
set(CGREEL_WINDOWS_LIBRARIES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/windows_libraries.sh)
set(CGREEL_DEBIAN_SOURCES_DIR ${CMAKE_BINARY_DIR}/debian-sources)
set(CGREEL_WINDOWS_LIBRARIES_PREFIX ${CGREEL_DEBIAN_SOURCES_DIR}/prefix)

# Its progress lines go to the console as they come; only its error message
# is kept, for the configure's own.
execute_process(COMMAND sh ${CGREEL_WINDOWS_LIBRARIES_SCRIPT} ${CGREEL_DEBIAN_SOURCES_DIR}
                RESULT_VARIABLE CGREEL_WINDOWS_LIBRARIES_RESULT
                ERROR_VARIABLE CGREEL_WINDOWS_LIBRARIES_ERROR)
if(NOT CGREEL_WINDOWS_LIBRARIES_RESULT EQUAL 0)
    message(FATAL_ERROR "The Windows build's libjpeg-turbo and libspng could not be built:\n"
                        "${CGREEL_WINDOWS_LIBRARIES_ERROR}")
endif()
# The libraries' flags live in the script: a change to it builds them anew.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CGREEL_WINDOWS_LIBRARIES_SCRIPT})

# Named in full: the toolchain's sysroot also has zlib's import library, which
# would tie the .exe to zlib1.dll.
find_library(CGREEL_MINGW_ZLIB NAMES libz.a)
if(NOT CGREEL_MINGW_ZLIB)
    message(FATAL_ERROR "libspng needs the static zlib of MinGW-w64: apt-get install libz-mingw-w64-dev")
endif()

if(NOT TARGET cgreel_decoder_libraries)
    add_library(cgreel_decoder_libraries INTERFACE)
endif()
# SYSTEM: the libraries' headers are not held to the project's warnings.
target_include_directories(cgreel_decoder_libraries SYSTEM INTERFACE ${CGREEL_WINDOWS_LIBRARIES_PREFIX}/include)
target_compile_definitions(cgreel_decoder_libraries INTERFACE SPNG_STATIC)
# libspng before the zlib it calls.
target_link_libraries(cgreel_decoder_libraries INTERFACE
    ${CGREEL_WINDOWS_LIBRARIES_PREFIX}/lib/libspng.a
    ${CGREEL_WINDOWS_LIBRARIES_PREFIX}/lib/libjpeg.a
    ${CGREEL_MINGW_ZLIB})

if(EXISTS ${CGREEL_WINDOWS_LIBRARIES_PREFIX}/lib/libturbojpeg.a)
    add_library(cgreel_turbojpeg_library INTERFACE)
    target_include_directories(cgreel_turbojpeg_library SYSTEM INTERFACE ${CGREEL_WINDOWS_LIBRARIES_PREFIX}/include)
    target_link_libraries(cgreel_turbojpeg_library INTERFACE ${CGREEL_WINDOWS_LIBRARIES_PREFIX}/lib/libturbojpeg.a)
endif()
