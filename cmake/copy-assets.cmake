# cmake -DSRC=<assets> -DDST=<build/assets> [-DKEEP=a.json,b.json] -P copy-assets.cmake
# Copies the source assets except packages/ and bundles/, whose folders are delivered only as
# built zips.
if(NOT IS_DIRECTORY "${SRC}")
  file(MAKE_DIRECTORY "${DST}")
  return()
endif()
file(GLOB children LIST_DIRECTORIES true "${SRC}/*")
foreach(child ${children})
  get_filename_component(child_name "${child}" NAME)
  if(child_name STREQUAL "packages" OR child_name STREQUAL "bundles")
    continue()
  endif()
  file(COPY "${child}" DESTINATION "${DST}")
endforeach()
# A scene moved out of assets/scenes (into a package, say) must not linger as an installed copy:
# installed scenes are found before packages.
cmake_policy(SET CMP0057 NEW)
# Scenes the build generates (KEEP) are not copies and stay.
string(REPLACE "," ";" keep "${KEEP}")
file(GLOB built_scenes "${DST}/scenes/*.json")
foreach(scene ${built_scenes})
  get_filename_component(scene_name "${scene}" NAME)
  if(NOT EXISTS "${SRC}/scenes/${scene_name}" AND NOT scene_name IN_LIST keep)
    file(REMOVE "${scene}")
  endif()
endforeach()
