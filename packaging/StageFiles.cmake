# Run by CPack on the staged files, before it packs them (CPACK_PRE_BUILD_SCRIPTS). The program loses
# the compilers' .comment notes, which say nothing about it, and no file or folder is dated later than
# SOURCE_DATE_EPOCH (the last commit's date): two builds of one commit give the same package.
set(stage "${CPACK_TEMPORARY_DIRECTORY}")
if(NOT IS_DIRECTORY "${stage}")
    message(FATAL_ERROR "CPack's staging folder \"${stage}\" is missing")
endif()
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${stage}/usr/bin/*")
foreach(program IN LISTS programs)
    execute_process(COMMAND "${CPACK_PAWDESK_OBJCOPY}" --remove-section=.comment "${program}"
                    RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "objcopy could not strip .comment from ${program}")
    endif()
endforeach()
# scripts/package exports it; the configured one stands in for a cpack run of its own.
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT epoch MATCHES "^[0-9]+$")
    set(epoch "${CPACK_PAWDESK_SOURCE_DATE_EPOCH}")
endif()
if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "no SOURCE_DATE_EPOCH to date the package's files with")
endif()
execute_process(COMMAND find "${stage}" -newermt "@${epoch}" -exec touch -h -d "@${epoch}" {} +
                RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "the staged files could not be dated")
endif()
