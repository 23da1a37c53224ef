# Windows x64 from this Linux machine: Debian's MinGW-w64 compilers (POSIX threads, which the C++
# standard library's std::thread and std::mutex need). Headers and import libraries are MinGW-w64's
# own; libraries of ours for Windows come from the folder GRAINFOLD_WINDOWS_DEPS names.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER  ${_mingw}-windres)
set(CMAKE_AR           ${_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB       ${_mingw}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The GCC runtime, the C++ library and winpthread go into every module and program, so that a
# plug-in folder holds one file and needs no MinGW DLL beside it. Symbols are stripped (-s).
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static -s")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -s")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -s")
