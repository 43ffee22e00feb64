# Run by cmake --install: writes the menu entry for the prefix being installed to, and installs it.
# Where the prefix is not a standard one its bin is rarely on PATH, so Exec names the program by its
# full path, quoted and escaped as desktop entries require.
# Needs PAWDESK_DESKTOP_IN, PAWDESK_DESKTOP_DIR, PAWDESK_BINDIR and PAWDESK_DATADIR.
set(program "${CMAKE_INSTALL_PREFIX}/${PAWDESK_BINDIR}/pawdesk")
if(CMAKE_INSTALL_PREFIX MATCHES "^/usr(/local)?/?$")
    set(PAWDESK_EXEC pawdesk)
elseif(program MATCHES "[\r\n]")
    message(FATAL_ERROR "A menu entry cannot start a program whose path holds a line break: ${program}")
else()
    set(exec "${program}")
    # Characters the Exec key reserves put the path in double quotes, inside which \ " ` $ are escaped.
    if(exec MATCHES "[] \"'\\><~|&;$*?#()`[]")
        string(REPLACE "\\" "\\\\" exec "${exec}")
        string(REPLACE "\"" "\\\"" exec "${exec}")
        string(REPLACE "`" "\\`" exec "${exec}")
        string(REPLACE "$" "\\$" exec "${exec}")
        set(exec "\"${exec}\"")
    endif()
    # "%" starts a field code; and as the key's value is a string, each backslash is written twice.
    string(REPLACE "%" "%%" exec "${exec}")
    string(REPLACE "\\" "\\\\" PAWDESK_EXEC "${exec}")
endif()
configure_file("${PAWDESK_DESKTOP_IN}" "${PAWDESK_DESKTOP_DIR}/pawdesk.desktop" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${PAWDESK_DATADIR}/applications" TYPE FILE
     FILES "${PAWDESK_DESKTOP_DIR}/pawdesk.desktop")
