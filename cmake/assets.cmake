# The game reads its assets from build/assets: the source assets copied over, plus everything the
# build generates from sources (narration clips from texts, sounds, lesson packages).
set(MOLVAREN_ASSET_OUT ${CMAKE_BINARY_DIR}/assets)
file(GLOB_RECURSE MOLVAREN_SOURCE_ASSETS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/*)
set(MOLVAREN_ASSET_STAMP ${CMAKE_BINARY_DIR}/assets.copied.stamp)
add_custom_command(OUTPUT ${MOLVAREN_ASSET_STAMP}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/assets ${MOLVAREN_ASSET_OUT}
  COMMAND ${CMAKE_COMMAND} -E touch ${MOLVAREN_ASSET_STAMP}
  DEPENDS ${MOLVAREN_SOURCE_ASSETS}
  COMMENT "Copying assets")
set(MOLVAREN_GENERATED_ASSETS ${MOLVAREN_ASSET_STAMP})
# Generation steps append their outputs to MOLVAREN_GENERATED_ASSETS.
file(GLOB MOLVAREN_ASSET_STEPS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/assets-*.cmake)
foreach(step ${MOLVAREN_ASSET_STEPS})
  include(${step})
endforeach()
add_custom_target(molvaren_assets ALL DEPENDS ${MOLVAREN_GENERATED_ASSETS})
add_dependencies(molvaren molvaren_assets)
