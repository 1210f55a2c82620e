# PluginsTable.cmake -- the reader of plugins.table's rows, shared by the main tree (through
# Plugins.cmake) and the frei0r tree, which needs the names and options alone.
#
# WIPES_TABLE names the table (default: plugins.table beside this folder). Sets
#   WIPES_PLUGINS                  the plug-in names, in table order
#   WIPES_<name>_VARIANT, _REVISION, _MODULES (list), _EFFECTS (list), _OPTION, _NAMES, _BINDINGS,
#   _DOES                          the row's columns as the table's header explains them (in
#                                  _NAMES the underscores are blanks again)
if(NOT DEFINED WIPES_TABLE)
  get_filename_component(WIPES_TABLE "${CMAKE_CURRENT_LIST_DIR}/../plugins.table" ABSOLUTE)
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${WIPES_TABLE}")
file(STRINGS "${WIPES_TABLE}" _wipes_rows REGEX "^wipe_")
set(WIPES_PLUGINS "")

# Checks one row's option and names columns, as the table's header explains them; a fault stops
# the build with the row's name. Sets WIPES_<name>_NAMES to "-" or title:name,name with the
# underscores made blanks again, and _wipes_named_label to the label it names (or nothing).
function(_wipes_table_option name option names)
  set(_wipes_named_label "" PARENT_SCOPE)
  if(option STREQUAL "-")
    if(NOT names STREQUAL "-")
      message(FATAL_ERROR "plugins.table: ${name} has no option but names ${names}")
    endif()
    set(WIPES_${name}_NAMES "-" PARENT_SCOPE)
    return()
  endif()
  if(NOT option MATCHES "^([0-9]+):([01]):([0-9]+(,[0-9]+)*)$")
    message(FATAL_ERROR "plugins.table: ${name}'s option ${option} is not label:listKind:entries "
                        "with list kind 0 or 1")
  endif()
  set(label ${CMAKE_MATCH_1})
  set(kind ${CMAKE_MATCH_2})
  string(REPLACE "," ";" entries "${CMAKE_MATCH_3}")
  if(kind STREQUAL "1")
    if(NOT names STREQUAL "-")
      message(FATAL_ERROR "plugins.table: ${name}'s direction codes name themselves; its names "
                          "column must be -, not ${names}")
    endif()
    set(WIPES_${name}_NAMES "-" PARENT_SCOPE)
    return()
  endif()
  # Letters, digits, "-" and "_" (a blank): the names become C strings and --option values.
  set(word "[A-Za-z0-9_-]+")
  if(NOT names MATCHES "^(${word}):(${word}(,${word})*)$")
    message(FATAL_ERROR "plugins.table: ${name}'s option ${option} has list kind 0 and needs its "
                        "names (title:name,name,... of letters, digits, - and _), not ${names}")
  endif()
  string(REPLACE "," ";" choices "${CMAKE_MATCH_2}")
  list(LENGTH entries nentries)
  list(LENGTH choices nchoices)
  if(NOT nentries EQUAL nchoices)
    message(FATAL_ERROR "plugins.table: ${name}'s option has ${nentries} entries but ${nchoices} "
                        "names: ${names}")
  endif()
  set(_wipes_named_label ${label} PARENT_SCOPE)
  string(REPLACE "_" " " names "${names}")
  set(WIPES_${name}_NAMES "${names}" PARENT_SCOPE)
endfunction()

# Eight columns without blanks, then the one-line description, which runs to the end of the row.
set(_wipes_named_labels "")
set(_wipes_field "([^ \t]+)[ \t]+")
foreach(row IN LISTS _wipes_rows)
  if(NOT row MATCHES "^${_wipes_field}${_wipes_field}${_wipes_field}${_wipes_field}${_wipes_field}${_wipes_field}${_wipes_field}${_wipes_field}([^ \t].*[^ \t])[ \t]*$")
    message(FATAL_ERROR "plugins.table: expected 8 columns and a description: ${row}")
  endif()
  set(name ${CMAKE_MATCH_1})
  set(variant ${CMAKE_MATCH_2})
  set(revision ${CMAKE_MATCH_3})
  set(modules ${CMAKE_MATCH_4})
  set(effects ${CMAKE_MATCH_5})
  set(option ${CMAKE_MATCH_6})
  set(names ${CMAKE_MATCH_7})
  set(bindings ${CMAKE_MATCH_8})
  set(does "${CMAKE_MATCH_9}")
  string(REPLACE "," ";" modules "${modules}")
  string(REPLACE "," ";" effects "${effects}")
  list(APPEND WIPES_PLUGINS ${name})
  set(WIPES_${name}_VARIANT ${variant})
  set(WIPES_${name}_REVISION ${revision})
  set(WIPES_${name}_MODULES ${modules})
  set(WIPES_${name}_EFFECTS ${effects})
  set(WIPES_${name}_OPTION ${option})
  # A row short of a column takes the description's first word as its bindings.
  set(binding "[0-9]+:[A-Za-z_][A-Za-z0-9_]*")
  if(NOT bindings MATCHES "^${binding}(,${binding})*$")
    message(FATAL_ERROR "plugins.table: ${name}'s bindings ${bindings} are not number:name pairs; "
                        "expected 8 columns and a description: ${row}")
  endif()
  _wipes_table_option(${name} ${option} ${names})
  # The host names an option by its label alone.
  if(NOT _wipes_named_label STREQUAL "" AND _wipes_named_label IN_LIST _wipes_named_labels)
    message(FATAL_ERROR "plugins.table: ${name}'s option label ${_wipes_named_label} is named "
                        "by another row already")
  endif()
  list(APPEND _wipes_named_labels ${_wipes_named_label})
  set(WIPES_${name}_BINDINGS ${bindings})
  set(WIPES_${name}_DOES "${does}")
endforeach()
