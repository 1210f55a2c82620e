# windows.cmake -- the plug-ins as Windows DLLs, build-win32/plugins/<name>.dll (included by
# shell/CMakeLists.txt in the Windows tree).
#
# A DLL is the shell's sources, DllMain (platform_windows.cpp), the plug-in's binding table and
# its EffectObject, embedded from the .aout the Linux tree converted: one build of each object,
# the same bytes in both plug-ins. The DLL is linked without the C runtime's start-up code and
# libraries, against import libraries only: fxhost and fxhostcommon for the host calls, the
# kernel for the memory services, and for msvcrt.dll one made from msvcrt.def, so nothing but
# the functions listed there can be imported. plugin.def pins the two exports and their ordinals.

# Compiled once for all plug-ins: no exceptions, no RTTI, no unwind tables, so nothing needs the
# C++ runtime. The loader and its state are also what the Windows tests link.
set(WIPES_SHELL_WINDOWS_FLAGS -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables)
add_library(wipes_shell STATIC loader.cpp shell.cpp)
target_include_directories(wipes_shell PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}"
                           "${PROJECT_SOURCE_DIR}/contract" "${PROJECT_SOURCE_DIR}/yuv8")
target_compile_options(wipes_shell PRIVATE ${WIPES_SHELL_WINDOWS_FLAGS})

set(runtime "${CMAKE_CURRENT_BINARY_DIR}/libwipes_msvcrt.a")
add_custom_command(OUTPUT "${runtime}"
  COMMAND ${CMAKE_DLLTOOL} --input-def "${CMAKE_CURRENT_SOURCE_DIR}/msvcrt.def"
          --output-lib "${runtime}"
  DEPENDS msvcrt.def
  COMMENT "Import library for the plug-ins' C runtime functions"
  VERBATIM)
add_custom_target(wipes_msvcrt DEPENDS "${runtime}")

foreach(p IN LISTS WIPES_PLUGINS)
  set(aout "${WIPES_OBJECT_DIR}/${p}.aout")
  if(NOT EXISTS "${aout}")
    message(FATAL_ERROR "${aout} does not exist: build the Linux tree (${WIPES_LINUX_BUILD_DIR}) "
                        "before configuring this one")
  endif()
  set(embedded "${CMAKE_CURRENT_BINARY_DIR}/objects/${p}_object.cpp")
  add_custom_command(OUTPUT "${embedded}"
    COMMAND "${CMAKE_COMMAND}" -DINPUT=${aout} -DOUTPUT=${embedded}
            -P "${PROJECT_SOURCE_DIR}/cmake/EmbedBytes.cmake"
    DEPENDS "${aout}" "${PROJECT_SOURCE_DIR}/cmake/EmbedBytes.cmake"
    COMMENT "Embedding the Linux tree's ${p}.aout"
    VERBATIM)

  add_library(${p} SHARED binding.cpp exports.cpp platform_windows.cpp plugin.def "${embedded}")
  target_include_directories(${p} PRIVATE "${WIPES_${p}_CONFIG_DIR}" ${WIPES_MODULE_INCLUDES})
  target_compile_options(${p} PRIVATE ${WIPES_SHELL_WINDOWS_FLAGS})
  target_link_libraries(${p} PRIVATE wipes_shell fxhost fxhostcommon "${runtime}" kernel32 gcc)
  target_link_options(${p} PRIVATE -nostdlib "LINKER:--entry=_DllMain@12")
  add_dependencies(${p} wipes_msvcrt)
  set_target_properties(${p} PROPERTIES PREFIX "" OUTPUT_NAME ${p}
    RUNTIME_OUTPUT_DIRECTORY "${WIPES_PLUGIN_DIR}" LINK_DEPENDS "${runtime}")
endforeach()
# Read by tests/windows, which runs over whichever plug-ins exist.
