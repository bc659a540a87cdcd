# Cross toolchain for the x86_64 Windows build (mingw-w64, x86_64). The shipped game is the i686
# build; this one exists so the Windows tests also run under 64-bit Wine, on machines that cannot
# start 32-bit programs. Same thread model and static runtime as the i686 toolchain.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QV_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
