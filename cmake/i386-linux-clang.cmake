# i386-linux-clang.cmake -- the i386-linux.cmake toolchain with clang, for the fuzz tree
# (libFuzzer and the sanitizers' i386 runtimes come with clang's compiler-rt).
include("${CMAKE_CURRENT_LIST_DIR}/i386-linux.cmake")
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
