# Cross build for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, so that
# std::thread and std::mutex work). Programs are linked statically: an .exe needs no DLL beside it.
# Tests run under Wine, which CMake puts in front of every test command.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARNWELL_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARNWELL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARNWELL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TARNWELL_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TARNWELL_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(TARNWELL_WINE NAMES wine wine64)
if(TARNWELL_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TARNWELL_WINE})
endif()
