# cmake -DSRC=<assets> -DDST=<build/assets> -P copy-assets.cmake
# Copies the source assets except packages/, whose folders are delivered only as built zips.
if(NOT IS_DIRECTORY "${SRC}")
  file(MAKE_DIRECTORY "${DST}")
  return()
endif()
file(GLOB children LIST_DIRECTORIES true "${SRC}/*")
foreach(child ${children})
  get_filename_component(child_name "${child}" NAME)
  if(child_name STREQUAL "packages")
    continue()
  endif()
  file(COPY "${child}" DESTINATION "${DST}")
endforeach()
# A scene moved out of assets/scenes (into a package, say) must not linger as an installed copy:
# installed scenes are found before packages.
file(GLOB built_scenes "${DST}/scenes/*.json")
foreach(scene ${built_scenes})
  get_filename_component(scene_name "${scene}" NAME)
  if(NOT EXISTS "${SRC}/scenes/${scene_name}")
    file(REMOVE "${scene}")
  endif()
endforeach()
