# table_read.cmake -- reads a table of the given rows as the build reads plugins.table, and says
# what it read: `cmake -DROWS=<rows, "|" between them> -DTABLE=<file> -DROOT=<source> -P table_read.cmake`.
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" "\n" rows "${ROWS}")
file(WRITE "${TABLE}" "# ${TABLE} -- written by table_read.cmake\n${rows}\n")
set(WIPES_TABLE "${TABLE}")
include("${ROOT}/cmake/PluginsTable.cmake")
foreach(p IN LISTS WIPES_PLUGINS)
  message("read ${p}: option ${WIPES_${p}_OPTION}, names ${WIPES_${p}_NAMES}")
endforeach()
