# wipes.cmake -- the wipes program (build/host/wipes), included by host/CMakeLists.txt.
set(WIPES_PROGRAM_SOURCES
    wipes_main.cpp wipes_args.cpp wipes_error.cpp wipes_guard.cpp wipes_progress.cpp
    wipes_picture.cpp wipes_y4m.cpp wipes_spawn.cpp wipes_ffmpeg.cpp wipes_clip.cpp wipes_output.cpp
    wipes_plugin.cpp wipes_choices.cpp wipes_transition.cpp wipes_exports.cpp wipes_check.cpp
    wipes_rgb.cpp wipes_text.cpp wipes_sheet.cpp wipes_democlips.cpp
    wipes_command_list.cpp wipes_command_render.cpp wipes_command_sheet.cpp wipes_command_demo.cpp
    wipes_command_maps.cpp wipes_command_check.cpp)
list(TRANSFORM WIPES_PROGRAM_SOURCES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")

add_executable(wipes ${WIPES_PROGRAM_SOURCES})
target_link_libraries(wipes PRIVATE fxhost fxhostcommon yuv8 ${CMAKE_DL_LIBS} m)
set_target_properties(wipes PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/host"
                      BUILD_RPATH "${PROJECT_BINARY_DIR}/lib")

# The map generator, when the tree has it, gives `wipes maps` its maps. tools/ is read after
# host/, so the test waits for the end of the top-level directory.
function(wipes_link_mapgen)
  if(TARGET wipes_mapgen_lib)
    target_link_libraries(wipes PRIVATE wipes_mapgen_lib)
    target_compile_definitions(wipes PRIVATE WIPES_HAVE_MAPGEN=1)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL wipes_link_mapgen)
