# The app shell's scenes (start, "intro", "menu-btn") are written at build time from
# tools/make_shell_scenes.py: the menu repeats itself over eight pages, which a program keeps
# right more easily than hand-edited JSON.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(_mv_shell_outputs)
foreach(scene ${MOLVAREN_GENERATED_SCENES})
  list(APPEND _mv_shell_outputs ${MOLVAREN_ASSET_OUT}/scenes/${scene})
endforeach()
add_custom_command(OUTPUT ${_mv_shell_outputs}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make_shell_scenes.py --out ${MOLVAREN_ASSET_OUT}/scenes
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/make_shell_scenes.py ${MOLVAREN_ASSET_STAMP}
  COMMENT "Writing the shell scenes")
list(APPEND MOLVAREN_GENERATED_ASSETS ${_mv_shell_outputs})
