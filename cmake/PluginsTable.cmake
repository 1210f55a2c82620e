# PluginsTable.cmake -- the reader of plugins.table's rows, shared by the main tree (through
# Plugins.cmake) and the frei0r tree, which needs the names and options alone.
#
# WIPES_TABLE names the table (default: plugins.table beside this folder). Sets
#   WIPES_PLUGINS                  the plug-in names, in table order
#   WIPES_<name>_VARIANT, _REVISION, _MODULES (list), _EFFECTS (list), _OPTION, _BINDINGS
#                                  the row's columns as the table's header explains them
if(NOT DEFINED WIPES_TABLE)
  get_filename_component(WIPES_TABLE "${CMAKE_CURRENT_LIST_DIR}/../plugins.table" ABSOLUTE)
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${WIPES_TABLE}")
file(STRINGS "${WIPES_TABLE}" _wipes_rows REGEX "^wipe_")
set(WIPES_PLUGINS "")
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
endforeach()
