# What `cmake --install` and `make package` put where: on Linux the usual
# places under the prefix, packed as a .deb; for Windows one folder holding
# everything, packed as a zip.
set(CPACK_PACKAGE_NAME cgreel)
set(CPACK_PACKAGE_VENDOR "the cgreel developers")
set(CPACK_PACKAGE_CONTACT "the cgreel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turns still pictures into 128 x 88 animations in thirteen greys")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)

if(WIN32)
    # Windows has no manual pages: the zip holds the manual as plain text.
    find_program(CGREEL_GROFF groff REQUIRED)
    set(CGREEL_MANUAL_TEXT ${CMAKE_CURRENT_BINARY_DIR}/MANUAL.txt)
    add_custom_command(OUTPUT ${CGREEL_MANUAL_TEXT}
        COMMAND ${CMAKE_COMMAND} -DGROFF=${CGREEL_GROFF} -DPAGE=${CMAKE_CURRENT_BINARY_DIR}/cgreel.1
                -DTEXT=${CGREEL_MANUAL_TEXT} -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/manual_text.cmake
        DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/cgreel.1 ${CMAKE_CURRENT_SOURCE_DIR}/cmake/manual_text.cmake
        VERBATIM)
    add_custom_target(cgreel_manual_text ALL DEPENDS ${CGREEL_MANUAL_TEXT})

    install(TARGETS cgreel RUNTIME DESTINATION .)
    install(FILES README.md DESTINATION . RENAME README.txt)
    install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
    install(FILES ${CGREEL_MANUAL_TEXT} DESTINATION .)
    install(FILES examples/demo.txt DESTINATION examples)
    install(DIRECTORY examples/pictures DESTINATION examples)
    # The example's script writes its previews there.
    install(DIRECTORY DESTINATION examples/previews)

    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME cgreel-${PROJECT_VERSION}-windows-x86_64)
else()
    include(GNUInstallDirs)
    # Manual pages are kept compressed, with no name or time in the gzip
    # header, so that every build gives the same bytes.
    find_program(CGREEL_GZIP gzip REQUIRED)
    set(CGREEL_MANUAL_PAGE ${CMAKE_CURRENT_BINARY_DIR}/cgreel.1.gz)
    add_custom_command(OUTPUT ${CGREEL_MANUAL_PAGE}
        COMMAND ${CGREEL_GZIP} -9nkf ${CMAKE_CURRENT_BINARY_DIR}/cgreel.1
        DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/cgreel.1
        VERBATIM)
    add_custom_target(cgreel_manual_page ALL DEPENDS ${CGREEL_MANUAL_PAGE})

    install(TARGETS cgreel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${CGREEL_MANUAL_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
    # Where Debian keeps every package's licence.
    install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
    # The paragraph below the summary line, which CPack puts first; CPack
    # indents each of these lines by one space.
    string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
        "cgreel reads a command script that names BMP, PNG and JPEG pictures and"
        "settings. It cuts a window of the proportions 128 : 88 out of each"
        "picture, resamples it to 128 x 88 pixels and reduces it to thirteen grey"
        "levels with thresholds taken from the picture's own histogram and an"
        "optional checkerboard dither, and writes the frames into BETA or PICS"
        "animation containers. It also checks a script without converting"
        "anything, lists and checks a container, and unpacks one into PNG"
        "frames, a contact sheet and an animated GIF.")
    # The package's binary carries no symbols; the build folder's keeps them.
    set(CPACK_STRIP_FILES ON)
    # The C and C++ runtimes the binary was linked against, as dpkg-shlibdeps
    # finds them.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
