# Windows.cmake -- the 32-bit Windows tree (toolchain mingw-i686.cmake), included by the top level.
#
# This tree builds the plug-ins as DLLs, the host libraries and the host programs; it compiles
# no effect object of its own. Each DLL embeds the very bytes the Linux tree's converter wrote,
# so a Windows plug-in and its Linux twin carry one build of their object.
#
#   WIPES_LINUX_BUILD_DIR  the Linux build tree, already built
#   WIPES_OBJECT_DIR       the effect objects in it
#   WIPES_WINE_PREFIX      the wine prefix the tests run in, created on first use
set(WIPES_LINUX_BUILD_DIR "${PROJECT_SOURCE_DIR}/build" CACHE PATH "The Linux build tree, already built")
set(WIPES_OBJECT_DIR "${WIPES_LINUX_BUILD_DIR}/objects" CACHE PATH "The Linux tree's effect objects")
set(WIPES_WINE_PREFIX "${PROJECT_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix of this tree")

# Host libraries under their Windows names (fxhost.dll, not libfxhost.dll), in one folder with
# the programs, where Windows looks first for a loaded plug-in's imports.
set(CMAKE_SHARED_LIBRARY_PREFIX "")
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")

# Test discovery at build time and every test run go through wine.
set(CMAKE_CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/cmake/wine-run.sh;${WIPES_WINE_PREFIX}")
