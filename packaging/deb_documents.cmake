# Run by cpack once the files are staged: into a Debian package go its copyright file, in
# Debian's format, and its changelog; they and the man page are compressed as Debian's policy
# asks (gzip -9n).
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
compress(${usr}/share/man/man1/traymixer.1 ${usr}/share/man/man1/traymixer.1.gz)
file(REMOVE ${usr}/share/man/man1/traymixer.1)
