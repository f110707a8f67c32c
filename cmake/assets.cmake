# The game reads its assets from build/assets: the source assets copied over, plus everything the
# build generates from sources (narration clips from texts, sounds, lesson packages).
set(MOLVAREN_ASSET_OUT ${CMAKE_BINARY_DIR}/assets)
file(GLOB_RECURSE MOLVAREN_SOURCE_ASSETS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/*)
# Package and bundle sources reach build/assets only as zips (cmake/assets-packages.cmake,
# cmake/assets-content.cmake).
foreach(asset ${MOLVAREN_SOURCE_ASSETS})
  string(FIND "${asset}" "${PROJECT_SOURCE_DIR}/assets/packages/" at)
  string(FIND "${asset}" "${PROJECT_SOURCE_DIR}/assets/bundles/" at_bundle)
  if(at EQUAL 0 OR at_bundle EQUAL 0)
    list(REMOVE_ITEM MOLVAREN_SOURCE_ASSETS "${asset}")
  endif()
endforeach()
set(MOLVAREN_ASSET_STAMP ${CMAKE_BINARY_DIR}/assets.copied.stamp)
# Scenes made at build time by tools/make_shell_scenes.py (kept by the copy step).
set(MOLVAREN_GENERATED_SCENES start.json intro.json menu-btn.json)
# Scenes other build steps write (kept by the copy step as well): the parents area, the games' menu.
set(MOLVAREN_OTHER_GENERATED_SCENES parents.json menu.json freegame.json)
string(REPLACE ";" "," _mv_keep_scenes "${MOLVAREN_GENERATED_SCENES};${MOLVAREN_OTHER_GENERATED_SCENES}")
add_custom_command(OUTPUT ${MOLVAREN_ASSET_STAMP}
  COMMAND ${CMAKE_COMMAND} -DSRC=${PROJECT_SOURCE_DIR}/assets -DDST=${MOLVAREN_ASSET_OUT}
    -DKEEP=${_mv_keep_scenes} -P ${PROJECT_SOURCE_DIR}/cmake/copy-assets.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${MOLVAREN_ASSET_STAMP}
  DEPENDS ${MOLVAREN_SOURCE_ASSETS} ${PROJECT_SOURCE_DIR}/cmake/copy-assets.cmake
  COMMENT "Copying assets")
set(MOLVAREN_GENERATED_ASSETS ${MOLVAREN_ASSET_STAMP})
# Generation steps append their outputs to MOLVAREN_GENERATED_ASSETS.
file(GLOB MOLVAREN_ASSET_STEPS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/assets-*.cmake)
foreach(step ${MOLVAREN_ASSET_STEPS})
  include(${step})
endforeach()
add_custom_target(molvaren_assets ALL DEPENDS ${MOLVAREN_GENERATED_ASSETS})
add_dependencies(molvaren molvaren_assets)
