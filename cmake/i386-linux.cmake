# i386-linux.cmake -- toolchain for 32-bit x86 Linux with SSE2 floating point.
# SSE2 arithmetic makes float and double round as IEEE single and double precision,
# which the geometric transitions' worked values depend on (x87 would keep 80 bits).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(WIPES_ARCH_FLAGS "-m32 -msse2 -mfpmath=sse")
set(CMAKE_C_FLAGS_INIT "${WIPES_ARCH_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${WIPES_ARCH_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/lib32)
