# The Windows release: a .zip and a setup program (NSIS) with the windows (tarnwell.exe),
# tarnwell-cli.exe, the simulated printer qtx-printer-sim.exe, a README.txt for Windows users, the
# schema of the command line's profiles, the licence and the licences of the compiler's run-time
# libraries that are linked into the programs. The texts have Windows line ends.
# The programs in both are stripped; their debugging information stays in release/debug/ of the
# build folder, tied to each program by a debug link.
set(TARNWELL_RELEASE_NAME tarnwell-${PROJECT_VERSION}-windows-x86_64)
set(TARNWELL_RELEASE_DIR ${CMAKE_BINARY_DIR}/release/${TARNWELL_RELEASE_NAME})
set(TARNWELL_RELEASE_DEBUG_DIR ${CMAKE_BINARY_DIR}/release/debug)
set(TARNWELL_RELEASE_STAMP ${CMAKE_BINARY_DIR}/release/staged.stamp)
set(TARNWELL_RELEASE_ZIP ${CMAKE_BINARY_DIR}/${TARNWELL_RELEASE_NAME}.zip)
set(TARNWELL_SETUP_EXE ${CMAKE_BINARY_DIR}/${TARNWELL_RELEASE_NAME}-setup.exe)
# The maker as the programs' version resource names it (src/win/tarnwell.rc).
set(TARNWELL_PUBLISHER "Tarnwell Manager developers")

foreach(tool IN ITEMS CMAKE_OBJCOPY)
    if(NOT ${tool})
        message(FATAL_ERROR "${tool} is not set: the MinGW-w64 binutils are missing (scripts/install-deps.sh windows)")
    endif()
endforeach()
find_program(TARNWELL_MAKENSIS makensis NO_CMAKE_FIND_ROOT_PATH)
if(NOT TARNWELL_MAKENSIS)
    message(FATAL_ERROR "makensis is missing: run scripts/install-deps.sh windows")
endif()

# Writes TEXT to FILE with Windows line ends; FILE is replaced only when that changes it, so that
# the archive is not packed again for nothing.
function(tarnwell_write_windows_text file text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${file}.new "${text}")
    configure_file(${file}.new ${file} COPYONLY)
endfunction()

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
tarnwell_write_windows_text(${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt "${notices}")
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
tarnwell_write_windows_text(${CMAKE_BINARY_DIR}/release/LICENSE.txt "${licence}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE
             ${TARNWELL_RUNTIME_NOTICES})
# The README for Windows users, with Windows line ends.
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${CMAKE_BINARY_DIR}/release/README.txt
               @ONLY NEWLINE_STYLE CRLF)

# The time stamp that objcopy writes into the released programs' headers: SOURCE_DATE_EPOCH when it
# is given, else the time of the last commit, so that the same sources give the same programs and
# the same setup program (which keeps no file times of its own).
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(TARNWELL_RELEASE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
    execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE TARNWELL_RELEASE_EPOCH RESULT_VARIABLE git_failed
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(git_failed OR NOT TARNWELL_RELEASE_EPOCH MATCHES "^[0-9]+$")
        set(TARNWELL_RELEASE_EPOCH 0)
    endif()
endif()

# The release folder: each program stripped, with its debugging information kept apart.
set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${TARNWELL_RELEASE_EPOCH} ${CMAKE_OBJCOPY})
set(stage_commands)
foreach(program IN ITEMS tarnwell tarnwell-cli qtx-printer-sim)
    list(APPEND stage_commands
         COMMAND ${objcopy} --only-keep-debug $<TARGET_FILE:${program}>
                 ${TARNWELL_RELEASE_DEBUG_DIR}/${program}.exe.debug
         COMMAND ${CMAKE_COMMAND} -E chdir ${TARNWELL_RELEASE_DEBUG_DIR}
                 ${objcopy} --strip-all --add-gnu-debuglink=${program}.exe.debug
                 $<TARGET_FILE:${program}> ${TARNWELL_RELEASE_DIR}/${program}.exe)
endforeach()
add_custom_command(
    OUTPUT ${TARNWELL_RELEASE_STAMP}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${TARNWELL_RELEASE_DIR} ${TARNWELL_RELEASE_DEBUG_DIR}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TARNWELL_RELEASE_DIR} ${TARNWELL_RELEASE_DEBUG_DIR}
    ${stage_commands}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/release/README.txt ${CMAKE_BINARY_DIR}/release/LICENSE.txt
            ${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt ${PROJECT_SOURCE_DIR}/docs/profile.schema.json
            ${TARNWELL_RELEASE_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${TARNWELL_RELEASE_STAMP}
    DEPENDS tarnwell tarnwell-cli qtx-printer-sim ${CMAKE_BINARY_DIR}/release/README.txt
            ${CMAKE_BINARY_DIR}/release/LICENSE.txt ${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt
            ${PROJECT_SOURCE_DIR}/docs/profile.schema.json
    COMMENT "Stripping the programs into release/${TARNWELL_RELEASE_NAME}"
    VERBATIM)

add_custom_command(
    OUTPUT ${TARNWELL_RELEASE_ZIP}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${TARNWELL_RELEASE_ZIP}
    COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/release
            ${CMAKE_COMMAND} -E tar cf ${TARNWELL_RELEASE_ZIP} --format=zip ${TARNWELL_RELEASE_NAME}
    DEPENDS ${TARNWELL_RELEASE_STAMP}
    COMMENT "Packing ${TARNWELL_RELEASE_NAME}.zip"
    VERBATIM)
add_custom_target(release-zip ALL DEPENDS ${TARNWELL_RELEASE_ZIP})

add_custom_command(
    OUTPUT ${TARNWELL_SETUP_EXE}
    COMMAND ${TARNWELL_MAKENSIS} -V2 -WX -NOCD -DVERSION=${PROJECT_VERSION} "-DPUBLISHER=${TARNWELL_PUBLISHER}"
            -DRELEASE_DIR=${TARNWELL_RELEASE_DIR} -DICON=${PROJECT_SOURCE_DIR}/resources/tarnwell.ico
            -DOUTFILE=${TARNWELL_SETUP_EXE} ${PROJECT_SOURCE_DIR}/packaging/windows/tarnwell.nsi
    DEPENDS ${TARNWELL_RELEASE_STAMP} ${PROJECT_SOURCE_DIR}/packaging/windows/tarnwell.nsi
            ${PROJECT_SOURCE_DIR}/resources/tarnwell.ico
    COMMENT "Building ${TARNWELL_RELEASE_NAME}-setup.exe"
    VERBATIM)
add_custom_target(release-setup ALL DEPENDS ${TARNWELL_SETUP_EXE})
