# The packages, made by CPack from the install rules and the one version in
# project(): a Debian package from the native build, a zip from the Windows
# build. scripts/package builds both into build/packages/.
#
# Only the install rules and CPack's settings live here; the program and its
# manual are installed by cli/CMakeLists.txt.

include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "${EOLMEND_AUTHORS}")
set(CPACK_PACKAGE_CONTACT "${EOLMEND_AUTHORS} <${EOLMEND_CONTACT}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION [=[
eolmend rewrites text files in place so that every line ends in CR LF,
the line ending of DOS and Windows. It takes one wildcard pattern, which
it matches itself. For each matching file it first copies the file's old
bytes to a new file beside it and puts that copy on disk, then rewrites
the file in place from the copy: each LF without a CR before it becomes
CR LF, and every other byte is kept up to the first Ctrl-Z, which ends
the text. Only then does the copy become the file's backup (notes.txt
gives notes.BAK). Every matched file is converted, text or not.]=])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# Folders made while staging get rwxr-xr-x at most: the umask can still
# take from that, and from the .deb's own members, so scripts/package
# builds under umask 022.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
    # The zip holds one folder, eolmend-1.1-win32, with the program and its
    # two texts in CR LF: README.txt, the Windows user's README, kept in LF
    # as packaging/README-windows.txt (README.md is the developers'), and
    # LICENSE.txt. The texts are copies that the built program itself
    # converts (under Wine, through CMAKE_CROSSCOMPILING_EMULATOR). Its exit
    # status is always 0, but its run leaves a backup of each text, and
    # dropping them fails when it made none.
    set(CPACK_GENERATOR ZIP)
    # strip would give the image a time stamp (the time it ran, or
    # SOURCE_DATE_EPOCH), where the linker leaves none: the optimised
    # program is stripped as it is linked instead.
    set(CPACK_STRIP_FILES OFF)
    target_link_options(eolmend PRIVATE "$<$<CONFIG:Release,MinSizeRel>:LINKER:--strip-all>")
    set(CPACK_SYSTEM_NAME win32)
    set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win32)

    set(texts ${CMAKE_BINARY_DIR}/zip-texts)
    file(MAKE_DIRECTORY ${texts})
    add_custom_command(OUTPUT ${texts}/README.txt ${texts}/LICENSE.txt
        COMMAND ${CMAKE_COMMAND} -E rm -f README.txt LICENSE.txt README.BAK LICENSE.BAK
        COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/README-windows.txt ${texts}/README.txt
        COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${texts}/LICENSE.txt
        COMMAND eolmend *.txt
        COMMAND ${CMAKE_COMMAND} -E rm README.BAK LICENSE.BAK
        WORKING_DIRECTORY ${texts}
        DEPENDS eolmend ${PROJECT_SOURCE_DIR}/packaging/README-windows.txt ${PROJECT_SOURCE_DIR}/LICENSE
        COMMENT "Converting README.txt and LICENSE.txt to CR LF with eolmend.exe"
        VERBATIM)
    add_custom_target(eolmend_zip_texts ALL DEPENDS ${texts}/README.txt ${texts}/LICENSE.txt)
    install(FILES ${texts}/README.txt ${texts}/LICENSE.txt DESTINATION .)
else()
    # The Debian package: eolmend_1.1-1_<architecture>.deb.
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
    set(CPACK_DEBIAN_PACKAGE_SECTION text)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    # The library dependencies come from dpkg-shlibdeps (dpkg-dev).
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

    # The copyright file in Debian's machine-readable format, its licence
    # terms taken from LICENSE: each line indented, blank lines as " .".
    string(REGEX REPLACE "^Copyright \\(c\\) " "" EOLMEND_COPYRIGHT_HOLDER "${EOLMEND_COPYRIGHT}")
    file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
    string(FIND "${licence}" "Permission is hereby granted" terms_start)
    string(SUBSTRING "${licence}" ${terms_start} -1 terms)
    string(STRIP "${terms}" terms)
    string(REPLACE "\n\n" "\n.\n" terms "${terms}")
    string(REPLACE "\n" "\n " terms "${terms}")
    set(EOLMEND_LICENSE_TERMS " ${terms}")
    set(copyright ${CMAKE_BINARY_DIR}/debian/copyright)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/debian-copyright.in ${copyright} @ONLY)

    # The changelog names a version of its own; it must be this one.
    set(changelog ${CMAKE_BINARY_DIR}/debian/changelog.Debian)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/debian-changelog.in ${changelog} @ONLY)
    file(STRINGS ${changelog} changelog_top LIMIT_COUNT 1)
    set(package_version ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
    if(NOT changelog_top MATCHES "^${PROJECT_NAME} \\(${package_version}\\) ")
        message(FATAL_ERROR "cmake/debian-changelog.in: the first entry is not for ${package_version}; add one")
    endif()
    add_custom_command(OUTPUT ${changelog}.gz
        COMMAND ${EOLMEND_GZIP} -9nkf ${changelog}
        DEPENDS ${changelog}
        VERBATIM)
    add_custom_target(eolmend_changelog ALL DEPENDS ${changelog}.gz)

    install(FILES ${copyright} ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

    # strip keeps the .comment section that the C runtime's own objects
    # bring into the program, the compilers' names, which no one needs at
    # run time; a stripped install leaves it out, as Debian wants.
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/eolmend\"
                COMMAND_ERROR_IS_FATAL ANY)
        endif()")
endif()

include(CPack)
