# Run by cpack once the files are staged: into a Debian package go its copyright file, in
# Debian's format, its changelog and lintian's overrides; they and the man page are compressed as
# Debian's policy asks (gzip -9n). The copyright file holds the program's license whole, so the
# package carries no second copy of it and its man page names the copyright file instead.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()
set(usr ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${usr}/share/doc/traymixer)
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

function(compress source target)
    execute_process(COMMAND gzip -9n --stdout ${source} OUTPUT_FILE ${target}
                    COMMAND_ERROR_IS_FATAL ANY)
    file(CHMOD ${target} FILE_PERMISSIONS ${readable})
endfunction()

file(COPY ${CPACK_TRAYMIXER_DEBIAN_DIR}/copyright DESTINATION ${doc} FILE_PERMISSIONS ${readable})
compress(${CPACK_TRAYMIXER_DEBIAN_DIR}/changelog ${doc}/changelog.gz)
file(REMOVE ${doc}/LICENSE)
set(page ${usr}/share/man/man1/traymixer.1)
file(READ ${page} text)
set(installed_doc ${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/traymixer)
string(REPLACE "${installed_doc}/LICENSE" "${installed_doc}/copyright" package_text "${text}")
if(package_text STREQUAL text)
    message(FATAL_ERROR "${page} names no ${installed_doc}/LICENSE to point at the copyright file")
endif()
file(WRITE ${page} "${package_text}")
compress(${page} ${page}.gz)
file(MAKE_DIRECTORY ${usr}/share/lintian/overrides)
file(COPY_FILE ${CPACK_TRAYMIXER_PACKAGING_DIR}/lintian-overrides
     ${usr}/share/lintian/overrides/traymixer)
file(CHMOD ${usr}/share/lintian/overrides/traymixer FILE_PERMISSIONS ${readable})
file(REMOVE ${usr}/share/man/man1/traymixer.1)
