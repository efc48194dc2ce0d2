# The Windows release: one .zip with the windows (tarnwell.exe), tarnwell-cli.exe, the simulated
# printer qtx-printer-sim.exe, the README, the licence and the licences of the compiler's run-time
# libraries that are linked into the programs.
set(TARNWELL_RELEASE_NAME tarnwell-${PROJECT_VERSION}-windows-x86_64)
set(TARNWELL_RELEASE_DIR ${CMAKE_BINARY_DIR}/release/${TARNWELL_RELEASE_NAME})
set(TARNWELL_RELEASE_ZIP ${CMAKE_BINARY_DIR}/${TARNWELL_RELEASE_NAME}.zip)

# libstdc++, libgcc (GCC's run-time library exception) and the MinGW-w64 C run time and threads
# (winpthreads), as Debian's packages of the compiler state them.
set(TARNWELL_RUNTIME_NOTICES
    /usr/share/doc/gcc-mingw-w64-base/copyright
    /usr/share/doc/mingw-w64-x86-64-dev/copyright)
set(notices "tarnwell.exe, tarnwell-cli.exe and qtx-printer-sim.exe contain the run-time libraries of the\n"
            "compiler they were built with. Their licences follow.\n")
foreach(file IN LISTS TARNWELL_RUNTIME_NOTICES)
    if(NOT EXISTS ${file})
        message(FATAL_ERROR "${file} is missing: run scripts/install-deps.sh windows")
    endif()
    file(READ ${file} text)
    string(APPEND notices "\n==== ${file} ====\n\n${text}")
endforeach()
# Replaced only when it changes, so that the archive is not packed again for nothing.
file(WRITE ${CMAKE_BINARY_DIR}/release/notices.new "${notices}")
configure_file(${CMAKE_BINARY_DIR}/release/notices.new ${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt COPYONLY)

add_custom_command(
    OUTPUT ${TARNWELL_RELEASE_ZIP}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${TARNWELL_RELEASE_DIR}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TARNWELL_RELEASE_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tarnwell> $<TARGET_FILE:tarnwell-cli>
            $<TARGET_FILE:qtx-printer-sim> ${PROJECT_SOURCE_DIR}/README.md
            ${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt ${TARNWELL_RELEASE_DIR}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${TARNWELL_RELEASE_ZIP}
    COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/release
            ${CMAKE_COMMAND} -E tar cf ${TARNWELL_RELEASE_ZIP} --format=zip ${TARNWELL_RELEASE_NAME}
    DEPENDS tarnwell tarnwell-cli qtx-printer-sim ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
            ${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt
    COMMENT "Packing ${TARNWELL_RELEASE_NAME}.zip"
    VERBATIM)
add_custom_target(release-zip ALL DEPENDS ${TARNWELL_RELEASE_ZIP})
