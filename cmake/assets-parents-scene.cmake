# The parents area's scene "parents", written at build time from tools/make_parents_scene.py
# with the building blocks of the shell scenes.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(OUTPUT ${MOLVAREN_ASSET_OUT}/scenes/parents.json
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make_parents_scene.py --out ${MOLVAREN_ASSET_OUT}/scenes
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/make_parents_scene.py ${PROJECT_SOURCE_DIR}/tools/make_shell_scenes.py
    ${MOLVAREN_ASSET_STAMP}
  COMMENT "Writing the parents scene")
list(APPEND MOLVAREN_GENERATED_ASSETS ${MOLVAREN_ASSET_OUT}/scenes/parents.json)
