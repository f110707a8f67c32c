# The games' own menu ("menu") is written at build time by tools/make_games_menu.py, which lays
# out a card for each stand-alone game with the picture of its card in the carousel.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
# The free-game button opens the same scene as "freegame".
set(_mv_games_menu ${MOLVAREN_ASSET_OUT}/scenes/menu.json ${MOLVAREN_ASSET_OUT}/scenes/freegame.json)
add_custom_command(OUTPUT ${_mv_games_menu}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make_games_menu.py --out ${MOLVAREN_ASSET_OUT}/scenes
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/make_games_menu.py ${PROJECT_SOURCE_DIR}/tools/make_shell_scenes.py
    ${MOLVAREN_ASSET_STAMP}
  COMMENT "Writing the games menu")
list(APPEND MOLVAREN_GENERATED_ASSETS ${_mv_games_menu})
