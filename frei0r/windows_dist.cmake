# windows_dist.cmake -- cmake -P script: the folder and zip a Windows user unpacks beside their
# editor. -DMODULES=<x64 modules' folder> -DWIN32_TREE=<32-bit Windows tree> -DDESCRIPTIONS=<the
# folder of the Kdenlive compositions generated from plugins.table> -DOUT=<dist folder>. The layout is the one the modules
# look for: frei0r-1/wipe_<name>.dll beside frei0r-1/wipes-i386/bin/ (the worker and the host
# libraries, from which a plug-in loaded into the worker takes its imports) and
# frei0r-1/wipes-i386/plugins/ (the plug-in DLLs); kdenlive/transitions/ the descriptions.
set(root "${OUT}/wipes-frei0r-win64")
file(REMOVE_RECURSE "${root}" "${OUT}/wipes-frei0r-win64.zip")
file(GLOB modules "${MODULES}/wipe_*.dll")
file(GLOB plugins "${WIN32_TREE}/plugins/wipe_*.dll")
file(COPY ${modules} DESTINATION "${root}/frei0r-1")
file(COPY "${WIN32_TREE}/bin/wipes-frei0r-worker.exe" "${WIN32_TREE}/bin/fxhost.dll" "${WIN32_TREE}/bin/fxhostcommon.dll"
     DESTINATION "${root}/frei0r-1/wipes-i386/bin")
file(COPY ${plugins} DESTINATION "${root}/frei0r-1/wipes-i386/plugins")
file(GLOB descriptions "${DESCRIPTIONS}/*.xml")
if(descriptions)
  file(COPY ${descriptions} DESTINATION "${root}/kdenlive/transitions")
endif()
list(LENGTH modules m)
list(LENGTH plugins p)
list(LENGTH descriptions d)
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf wipes-frei0r-win64.zip --format=zip wipes-frei0r-win64
                WORKING_DIRECTORY "${OUT}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot write ${OUT}/wipes-frei0r-win64.zip")
endif()
message(STATUS "install-frei0r-win: ${m} modules, the worker, ${p} plug-ins and ${d} Kdenlive descriptions in "
               "${root} and ${OUT}/wipes-frei0r-win64.zip")
