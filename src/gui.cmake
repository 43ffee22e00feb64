# The windows, in a library that the program and the GUI tests share.
add_library(forms STATIC
    ${CMAKE_CURRENT_LIST_DIR}/Unit1.cpp ${CMAKE_CURRENT_LIST_DIR}/Unit1.h
    ${CMAKE_CURRENT_LIST_DIR}/otazka.cpp ${CMAKE_CURRENT_LIST_DIR}/otazka.h
    ${CMAKE_CURRENT_LIST_DIR}/hledat.cpp ${CMAKE_CURRENT_LIST_DIR}/hledat.h
    ${CMAKE_CURRENT_LIST_DIR}/app/Startup.cpp ${CMAKE_CURRENT_LIST_DIR}/app/Startup.h
)
target_include_directories(forms PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(forms PUBLIC ui kb update)
set_target_properties(forms PROPERTIES AUTOMOC ON)
qt_add_resources(forms pawdesk_resources
    PREFIX "/"
    BASE ${PROJECT_SOURCE_DIR}/resources
    FILES
        "${PROJECT_SOURCE_DIR}/resources/styles/Slate Classico.qss"
        ${PROJECT_SOURCE_DIR}/resources/icons/pawdesk.png
)

add_executable(pawdesk ${CMAKE_CURRENT_LIST_DIR}/app/main.cpp)
target_link_libraries(pawdesk PRIVATE forms)
target_compile_definitions(pawdesk PRIVATE PAWDESK_VERSION="${PROJECT_VERSION}")
install(TARGETS pawdesk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
