# EffectObject.cmake -- the rules that make a plug-in's EffectObject image and embed it.
#
# The modules are compiled once per plug-in with the mingw compiler to i386 COFF (plain,
# not position-independent code), joined and converted by objconv into
# ${WIPES_OBJECT_DIR}/<plugin>.aout, which every build of the plug-in (Linux .so, Windows .dll)
# embeds byte for byte.
#
#   wipes_object_compile(<source> <object> [INCLUDES dir...])
#       one module to COFF, with the plug-in independent flags below.
#   wipes_object_convert(<name> <bindings> <aout> <input>...)
#       objconv over COFF objects and archives, with a listing next to the image.
#   wipes_effect_object(<plugin> <aout-var>)
#       the two steps above for one plug-in of plugins.table.
#   wipes_embed_object(<aout> <cpp>)
#       a source defining EffectObject[] and EffectObjectSize from the image's bytes.

set(WIPES_MINGW_CXX i686-w64-mingw32-g++ CACHE STRING "Compiler for the effect objects' modules")
set(WIPES_OBJECT_DIR "${PROJECT_BINARY_DIR}/objects")
# Freestanding: the object can call nothing but its binding table.
set(WIPES_OBJECT_FLAGS -std=c++20 -O2 -msse2 -mfpmath=sse -ffreestanding -fno-builtin
    -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -Wall -Wextra)
set(WIPES_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/EmbedBytes.cmake")

function(wipes_object_compile source object)
  cmake_parse_arguments(C "" "" "INCLUDES;DEPENDS" ${ARGN})
  set(includes "")
  foreach(dir IN LISTS C_INCLUDES)
    list(APPEND includes "-I${dir}")
  endforeach()
  get_filename_component(dir "${object}" DIRECTORY)
  file(RELATIVE_PATH shown "${PROJECT_BINARY_DIR}" "${object}")
  add_custom_command(OUTPUT "${object}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}"
    COMMAND ${WIPES_MINGW_CXX} ${WIPES_OBJECT_FLAGS} ${includes} -MD -MF "${object}.d"
            -c "${source}" -o "${object}"
    DEPENDS "${source}" ${C_DEPENDS}
    DEPFILE "${object}.d"
    COMMENT "Building effect object module ${shown}"
    VERBATIM)
endfunction()

function(wipes_object_convert name bindings aout)
  set(inputs ${ARGN})
  add_custom_command(OUTPUT "${aout}" "${aout}.txt"
    COMMAND "$<TARGET_FILE:objconv>" --plugin ${name} --bindings "${bindings}" --output "${aout}"
            --listing "${aout}.txt" ${inputs}
    DEPENDS objconv ${inputs}
    COMMENT "Converting effect object ${name}"
    VERBATIM)
endfunction()

function(wipes_effect_object plugin aout_var)
  set(dir "${WIPES_OBJECT_DIR}/${plugin}")
  set(inputs "")
  foreach(m IN LISTS WIPES_${plugin}_MODULES)
    if(m IN_LIST WIPES_LIBRARY_MODULES)
      list(APPEND inputs "${WIPES_${m}_ARCHIVE}")
      continue()
    endif()
    wipes_module_source(${m} src)
    wipes_object_compile("${src}" "${dir}/${m}.o"
      INCLUDES "${WIPES_${plugin}_CONFIG_DIR}" ${WIPES_MODULE_INCLUDES}
      DEPENDS wipes_maps)  # the map modules include generated tables
    list(APPEND inputs "${dir}/${m}.o")
  endforeach()
  set(aout "${WIPES_OBJECT_DIR}/${plugin}.aout")
  wipes_object_convert(${plugin} "${WIPES_${plugin}_BINDINGS}" "${aout}" ${inputs})
  set(${aout_var} "${aout}" PARENT_SCOPE)
endfunction()

function(wipes_embed_object aout cpp)
  add_custom_command(OUTPUT "${cpp}"
    COMMAND "${CMAKE_COMMAND}" -DINPUT=${aout} -DOUTPUT=${cpp} -P "${WIPES_EMBED_SCRIPT}"
    DEPENDS "${aout}" "${WIPES_EMBED_SCRIPT}"
    COMMENT "Embedding ${aout}"
    VERBATIM)
endfunction()
