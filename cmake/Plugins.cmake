# Plugins.cmake -- reads plugins.table and hands its rows to the rest of the build.
#
# After include(Plugins):
#   WIPES_PLUGINS                  the plug-in names, in table order
#   WIPES_<name>_VARIANT           globe | alpha11 | alpha12 | single | quad
#   WIPES_<name>_REVISION          module whose revision string is reported
#   WIPES_<name>_MODULES           list of modules in the effect object
#   WIPES_<name>_EFFECTS           list of effect entries
#   WIPES_<name>_OPTION            "-" or label:kind:entries
#   WIPES_<name>_BINDINGS          "n:name,n:name,..." as written in the table
#   WIPES_<name>_CONFIG_DIR        folder holding the generated plugin_config.h
# and wipes_module_source(<module> <var>) names a module's source file.

file(STRINGS "${PROJECT_SOURCE_DIR}/plugins.table" _wipes_rows REGEX "^wipe_")
set(WIPES_PLUGINS "")

function(wipes_module_source module var)
  if(module STREQUAL "main")
    set(path operator/main.cpp)
  elseif(module MATCHES "^yuv8")
    set(path yuv8/${module}.cpp)
  elseif(module MATCHES "^(alpha|sphere1|sphere2|liquid1|liquid2|karo|radar)$")
    set(path effects/alpha/${module}.cpp)
  elseif(module MATCHES "^(flupp|turnover|melt|stretch)$")
    set(path effects/geometric/${module}.cpp)
  else()
    set(path "")
  endif()
  if(path)
    set(${var} "${PROJECT_SOURCE_DIR}/${path}" PARENT_SCOPE)
  else()
    set(${var} "" PARENT_SCOPE)
  endif()
endfunction()

# Writes the C++ view of one row: macros read by operator/main.cpp and shell/.
function(_wipes_write_config name)
  set(v ${WIPES_${name}_VARIANT})
  string(TOUPPER "${v}" V)
  set(out "/* plugin_config.h -- generated from plugins.table for ${name}; do not edit. */\n")
  string(APPEND out "#define WIPE_PLUGIN_NAME \"${name}\"\n")
  string(APPEND out "#define WIPE_VARIANT_${V} 1\n")
  if(v MATCHES "^(globe|alpha11)$")
    string(APPEND out "#define ALPHA_REVISION 11\n")
  elseif(v STREQUAL "alpha12")
    string(APPEND out "#define ALPHA_REVISION 12\n")
  endif()
  if(v STREQUAL "globe")
    string(APPEND out "#define ALPHA_MAP_UNPACKED 1\n")
  endif()
  string(APPEND out "#define WIPE_REVISION ${WIPES_${name}_REVISION}Revision\n")
  list(JOIN WIPES_${name}_EFFECTS ", " effects)
  string(APPEND out "#define WIPE_EFFECTS ${effects}\n")
  list(LENGTH WIPES_${name}_EFFECTS neffects)
  string(APPEND out "#define WIPE_EFFECT_COUNT ${neffects}\n")
  set(opt "${WIPES_${name}_OPTION}")
  if(opt STREQUAL "-")
    string(APPEND out "#define WIPE_HAS_OPTION 0\n")
  else()
    string(REPLACE ":" ";" parts "${opt}")
    list(GET parts 0 label)
    list(GET parts 1 kind)
    list(GET parts 2 entries)
    string(APPEND out "#define WIPE_HAS_OPTION 1\n#define WIPE_OPTION_LABEL ${label}\n")
    string(APPEND out "#define WIPE_OPTION_KIND ${kind}\n#define WIPE_OPTION_ENTRIES ${entries}\n")
  endif()
  # WIPE_BINDINGS expands to WIPE_BIND(number, name) for each external symbol.
  string(REPLACE "," ";" binds "${WIPES_${name}_BINDINGS}")
  set(list "")
  foreach(b IN LISTS binds)
    string(REPLACE ":" ";" nb "${b}")
    list(GET nb 0 num)
    list(GET nb 1 sym)
    string(APPEND list " WIPE_BIND(${num}, ${sym})")
  endforeach()
  string(APPEND out "#define WIPE_BINDINGS${list}\n")
  set(dir "${PROJECT_BINARY_DIR}/plugins/config/${name}")
  file(MAKE_DIRECTORY "${dir}")
  file(CONFIGURE OUTPUT "${dir}/plugin_config.h" CONTENT "${out}" @ONLY)
  set(WIPES_${name}_CONFIG_DIR "${dir}" PARENT_SCOPE)
endfunction()

foreach(row IN LISTS _wipes_rows)
  string(REGEX REPLACE "[ \t]+" ";" f "${row}")
  list(LENGTH f n)
  if(NOT n EQUAL 7)
    message(FATAL_ERROR "plugins.table: expected 7 columns, got ${n}: ${row}")
  endif()
  list(GET f 0 name)
  list(GET f 1 variant)
  list(GET f 2 revision)
  list(GET f 3 modules)
  list(GET f 4 effects)
  list(GET f 5 option)
  list(GET f 6 bindings)
  string(REPLACE "," ";" modules "${modules}")
  string(REPLACE "," ";" effects "${effects}")
  list(APPEND WIPES_PLUGINS ${name})
  set(WIPES_${name}_VARIANT ${variant})
  set(WIPES_${name}_REVISION ${revision})
  set(WIPES_${name}_MODULES ${modules})
  set(WIPES_${name}_EFFECTS ${effects})
  set(WIPES_${name}_OPTION ${option})
  set(WIPES_${name}_BINDINGS ${bindings})
  _wipes_write_config(${name})
endforeach()

# The native sources of one plug-in (every module but zlib, which is linked instead) and
# whether all of them exist yet; a plug-in is built only once its modules are all present.
function(wipes_plugin_native_sources name var complete_var)
  set(sources "")
  set(complete TRUE)
  foreach(m IN LISTS WIPES_${name}_MODULES)
    if(m STREQUAL "zlib" OR m MATCHES "^yuv8")
      continue()  # zlib is linked; the yuv8 modules come from the yuv8 library
    endif()
    wipes_module_source(${m} src)
    if(src AND EXISTS "${src}")
      list(APPEND sources "${src}")
    else()
      set(complete FALSE)
    endif()
  endforeach()
  set(${var} "${sources}" PARENT_SCOPE)
  set(${complete_var} ${complete} PARENT_SCOPE)
endfunction()

# Include folders every build of a plug-in's modules needs.
set(WIPES_MODULE_INCLUDES
    "${PROJECT_SOURCE_DIR}/operator" "${PROJECT_SOURCE_DIR}/yuv8"
    "${PROJECT_SOURCE_DIR}/effects/alpha" "${PROJECT_SOURCE_DIR}/effects/geometric"
    "${PROJECT_BINARY_DIR}/maps")
