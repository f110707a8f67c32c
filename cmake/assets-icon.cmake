# The application icon, drawn from the game's own shapes: tools/make_icon.py writes the speaker's
# head from its prefab and the sprite table as SVG, and librsvg renders it at the sizes desktops
# ask for.
#
#   build/icons/hicolor/scalable/apps/<id>.svg
#   build/icons/hicolor/<N>x<N>/apps/<id>.png
#   build/assets/images/app_icon.png        the reminders' large icon ("app_icon")
#
# MOLVAREN_APP_ID names the app to desktops: icon, launcher entry and metainfo (cmake/install.cmake).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(MOLVAREN_RSVG_CONVERT rsvg-convert REQUIRED)

set(MOLVAREN_APP_ID com.molvaren.game)
set(MOLVAREN_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(MOLVAREN_ICON_DIR ${CMAKE_BINARY_DIR}/icons/hicolor)

set(_mv_icon_svg ${MOLVAREN_ICON_DIR}/scalable/apps/${MOLVAREN_APP_ID}.svg)
set(_mv_app_icon ${MOLVAREN_ASSET_OUT}/images/app_icon.png)
set(_mv_icon_outputs ${_mv_icon_svg} ${_mv_app_icon})
set(_mv_icon_commands)
foreach(size ${MOLVAREN_ICON_SIZES})
  set(png ${MOLVAREN_ICON_DIR}/${size}x${size}/apps/${MOLVAREN_APP_ID}.png)
  list(APPEND _mv_icon_outputs ${png})
  list(APPEND _mv_icon_commands
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MOLVAREN_ICON_DIR}/${size}x${size}/apps
    COMMAND ${MOLVAREN_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${_mv_icon_svg})
endforeach()
add_custom_command(OUTPUT ${_mv_icon_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MOLVAREN_ICON_DIR}/scalable/apps ${MOLVAREN_ASSET_OUT}/images
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make_icon.py
    --sprites ${PROJECT_SOURCE_DIR}/assets/sprites.json
    --prefab ${PROJECT_SOURCE_DIR}/assets/prefabs/speaker.json ${_mv_icon_svg}
  ${_mv_icon_commands}
  COMMAND ${CMAKE_COMMAND} -E copy ${MOLVAREN_ICON_DIR}/256x256/apps/${MOLVAREN_APP_ID}.png ${_mv_app_icon}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/make_icon.py ${PROJECT_SOURCE_DIR}/assets/sprites.json
    ${PROJECT_SOURCE_DIR}/assets/prefabs/speaker.json ${MOLVAREN_ASSET_STAMP}
  COMMENT "Drawing the application icon"
  VERBATIM)
list(APPEND MOLVAREN_GENERATED_ASSETS ${_mv_icon_outputs})
