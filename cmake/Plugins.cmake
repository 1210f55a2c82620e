# Plugins.cmake -- reads plugins.table (through PluginsTable.cmake) and hands its rows to the
# rest of the build.
#
# After include(Plugins):
#   WIPES_PLUGINS                  the plug-in names, in table order
#   WIPES_<name>_VARIANT           globe | alpha11 | alpha12 | single | quad
#   WIPES_<name>_REVISION          module whose revision string is reported
#   WIPES_<name>_MODULES           list of modules in the effect object
#   WIPES_<name>_EFFECTS           list of effect entries
#   WIPES_<name>_OPTION            "-" or label:kind:entries
#   WIPES_<name>_NAMES             "-" or title:name,name,... (an option of list kind 0)
#   WIPES_<name>_BINDINGS          "n:name,n:name,..." as written in the table
#   WIPES_<name>_CONFIG_DIR        folder holding the generated plugin_config.h
#   WIPES_MAPS                     the transition maps the plug-ins carry, in table order
#   WIPES_PACKED_MAPS              those of them carried packed (the globe family's)
#   WIPES_MODULE_INCLUDES          include folders of every build of a plug-in's modules
# and wipes_module_source(<module> <var>) names a module's source file, wipes_folder_modules
# the modules of a folder that the plug-ins carry.

set(WIPES_MAPS "")
set(WIPES_PACKED_MAPS "")

# The families of module main (the table's variant column): the header of module main that
# holds the family's render variant, then the flags every module of such a plug-in is built
# with (the alpha engine's revision; the pointer form of the map, which the globes inflate).
set(_wipes_family_globe   mainFamilyGlobe.h   "ALPHA_REVISION 11" "ALPHA_MAP_UNPACKED 1")
set(_wipes_family_alpha11 mainFamilyAlpha11.h "ALPHA_REVISION 11")
set(_wipes_family_alpha12 mainFamilyAlpha12.h "ALPHA_REVISION 12")
set(_wipes_family_single  mainFamilySingle.h)
set(_wipes_family_quad    mainFamilyQuad.h)

# A module is the one file <module>.cpp in one of these folders, or a library module: an
# archive of i386 COFF objects whose members join the effect object, and the library a
# native build links in its place. zlib is the one library module (inflate for the globes).
set(WIPES_MODULE_FOLDERS operator yuv8 effects/alpha effects/geometric)
set(WIPES_LIBRARY_MODULES zlib)
set(WIPES_zlib_ARCHIVE /usr/i686-w64-mingw32/lib/libz.a CACHE FILEPATH
    "Static i386 COFF zlib whose inflate members join the globe objects")
set(WIPES_zlib_LINK z)

function(wipes_module_source module var)
  set(found "")
  foreach(folder IN LISTS WIPES_MODULE_FOLDERS)
    if(EXISTS "${PROJECT_SOURCE_DIR}/${folder}/${module}.cpp")
      list(APPEND found "${PROJECT_SOURCE_DIR}/${folder}/${module}.cpp")
    endif()
  endforeach()
  list(LENGTH found n)
  if(NOT n EQUAL 1)
    message(FATAL_ERROR "plugins.table: module ${module} needs exactly one ${module}.cpp in "
                        "${WIPES_MODULE_FOLDERS}; found ${n}")
  endif()
  set(${var} "${found}" PARENT_SCOPE)
endfunction()

# The map modules of a plug-in: its modules in effects/alpha other than the engine.
function(_wipes_plugin_map name var)
  set(map "")
  foreach(m IN LISTS WIPES_${name}_MODULES)
    if(NOT m IN_LIST WIPES_LIBRARY_MODULES AND NOT m STREQUAL "alpha")
      wipes_module_source(${m} src)
      if(src STREQUAL "${PROJECT_SOURCE_DIR}/effects/alpha/${m}.cpp")
        set(map ${m})
      endif()
    endif()
  endforeach()
  set(${var} "${map}" PARENT_SCOPE)
endfunction()

# Writes the C++ view of one row: macros read by operator/main.cpp and shell/.
function(_wipes_write_config name)
  set(v ${WIPES_${name}_VARIANT})
  if(NOT DEFINED _wipes_family_${v})
    message(FATAL_ERROR "plugins.table: ${name} has the unknown variant ${v}")
  endif()
  set(family ${_wipes_family_${v}})
  list(POP_FRONT family header)
  set(out "/* plugin_config.h -- generated from plugins.table for ${name}; do not edit. */\n")
  string(APPEND out "#define WIPE_PLUGIN_NAME \"${name}\"\n")
  string(APPEND out "#define WIPE_FAMILY_HEADER \"${header}\"\n")
  foreach(flag IN LISTS family)
    string(APPEND out "#define ${flag}\n")
  endforeach()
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

include(PluginsTable)
foreach(name IN LISTS WIPES_PLUGINS)
  _wipes_write_config(${name})
  _wipes_plugin_map(${name} map)
  if(map)
    list(APPEND WIPES_MAPS ${map})
    if(WIPES_${name}_VARIANT STREQUAL "globe")
      list(APPEND WIPES_PACKED_MAPS ${map})
    endif()
  endif()
endforeach()

# wipes_folder_modules(<folder> <var>): the modules of the plug-ins whose source lies in <folder>
# (effects/geometric, say), each once, in the table's order.
function(wipes_folder_modules folder var)
  set(found "")
  foreach(p IN LISTS WIPES_PLUGINS)
    foreach(m IN LISTS WIPES_${p}_MODULES)
      if(NOT m IN_LIST WIPES_LIBRARY_MODULES AND NOT m IN_LIST found)
        wipes_module_source(${m} src)
        if(src STREQUAL "${PROJECT_SOURCE_DIR}/${folder}/${m}.cpp")
          list(APPEND found ${m})
        endif()
      endif()
    endforeach()
  endforeach()
  set(${var} "${found}" PARENT_SCOPE)
endfunction()

# What a native build of one plug-in's effect object compiles and links: the sources of its
# own modules (the yuv8 modules come from the yuv8 library) and the libraries of its library
# modules.
function(wipes_plugin_native name sources_var libs_var)
  set(sources "")
  set(libs "")
  foreach(m IN LISTS WIPES_${name}_MODULES)
    if(m IN_LIST WIPES_LIBRARY_MODULES)
      list(APPEND libs ${WIPES_${m}_LINK})
    elseif(NOT m MATCHES "^yuv8")
      wipes_module_source(${m} src)
      list(APPEND sources "${src}")
    endif()
  endforeach()
  set(${sources_var} "${sources}" PARENT_SCOPE)
  set(${libs_var} "${libs}" PARENT_SCOPE)
endfunction()

set(WIPES_MODULE_INCLUDES
    "${PROJECT_SOURCE_DIR}/isa" "${PROJECT_SOURCE_DIR}/contract" "${PROJECT_SOURCE_DIR}/yuv8"
    "${PROJECT_SOURCE_DIR}/effects/alpha" "${PROJECT_SOURCE_DIR}/effects/geometric"
    "${PROJECT_BINARY_DIR}/maps")

# The one-line descriptions of all plug-ins, as rows {"wipe_name", "what it does"} for the
# host program's gallery.
set(_wipes_descriptions "/* plugin_descriptions.inc -- generated from plugins.table; do not edit. */\n")
foreach(p IN LISTS WIPES_PLUGINS)
  string(APPEND _wipes_descriptions "{\"${p}\", \"${WIPES_${p}_DOES}\"},\n")
endforeach()
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/plugins/plugin_descriptions.inc"
     CONTENT "${_wipes_descriptions}" @ONLY)

# The names of the options of list kind 0, one row {label, entry, "title", "name"} per entry,
# for the host's option texts (driver/wipes_choices.cpp).
set(_wipes_options "/* plugin_options.inc -- generated from plugins.table; do not edit. */\n")
foreach(p IN LISTS WIPES_PLUGINS)
  if(NOT WIPES_${p}_NAMES STREQUAL "-")
    string(REPLACE ":" ";" option "${WIPES_${p}_OPTION}")
    list(GET option 0 label)
    list(GET option 2 entries)
    string(REPLACE "," ";" entries "${entries}")
    string(FIND "${WIPES_${p}_NAMES}" ":" colon)
    string(SUBSTRING "${WIPES_${p}_NAMES}" 0 ${colon} title)
    math(EXPR colon "${colon} + 1")
    string(SUBSTRING "${WIPES_${p}_NAMES}" ${colon} -1 choices)
    string(REPLACE "," ";" choices "${choices}")
    foreach(entry choice IN ZIP_LISTS entries choices)
      string(APPEND _wipes_options "{${label}, ${entry}, \"${title}\", \"${choice}\"},\n")
    endforeach()
  endif()
endforeach()
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/plugins/plugin_options.inc"
     CONTENT "${_wipes_options}" @ONLY)
