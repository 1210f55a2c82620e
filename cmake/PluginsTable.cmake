# PluginsTable.cmake -- the reader of plugins.table's rows, shared by the main tree (through
# Plugins.cmake) and the frei0r tree, which needs the names and options alone.
#
# WIPES_TABLE names the table (default: plugins.table beside this folder). Sets
#   WIPES_PLUGINS                  the plug-in names, in table order
#   WIPES_<name>_VARIANT, _REVISION, _MODULES (list), _EFFECTS (list), _OPTION, _BINDINGS, _DOES
#                                  the row's columns as the table's header explains them
if(NOT DEFINED WIPES_TABLE)
  get_filename_component(WIPES_TABLE "${CMAKE_CURRENT_LIST_DIR}/../plugins.table" ABSOLUTE)
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${WIPES_TABLE}")
file(STRINGS "${WIPES_TABLE}" _wipes_rows REGEX "^wipe_")
set(WIPES_PLUGINS "")
# Seven columns without blanks, then the one-line description, which runs to the end of the row.
set(_wipes_field "([^ \t]+)[ \t]+")
foreach(row IN LISTS _wipes_rows)
  if(NOT row MATCHES "^${_wipes_field}${_wipes_field}${_wipes_field}${_wipes_field}${_wipes_field}${_wipes_field}${_wipes_field}([^ \t].*[^ \t])[ \t]*$")
    message(FATAL_ERROR "plugins.table: expected 7 columns and a description: ${row}")
  endif()
  set(name ${CMAKE_MATCH_1})
  set(variant ${CMAKE_MATCH_2})
  set(revision ${CMAKE_MATCH_3})
  set(modules ${CMAKE_MATCH_4})
  set(effects ${CMAKE_MATCH_5})
  set(option ${CMAKE_MATCH_6})
  set(bindings ${CMAKE_MATCH_7})
  set(does "${CMAKE_MATCH_8}")
  string(REPLACE "," ";" modules "${modules}")
  string(REPLACE "," ";" effects "${effects}")
  list(APPEND WIPES_PLUGINS ${name})
  set(WIPES_${name}_VARIANT ${variant})
  set(WIPES_${name}_REVISION ${revision})
  set(WIPES_${name}_MODULES ${modules})
  set(WIPES_${name}_EFFECTS ${effects})
  set(WIPES_${name}_OPTION ${option})
  set(WIPES_${name}_BINDINGS ${bindings})
  set(WIPES_${name}_DOES "${does}")
endforeach()
