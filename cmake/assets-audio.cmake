# Generated audio: narration clips spoken by espeak-ng from the Persian texts in
# assets/narration/<group>.tsv, and the non-speech sounds rendered from assets/sounds/sounds.json.
#
#   build/assets/audio/narration/<group>/<clip>.wav   (+ manifest.json: texts and real durations)
#   build/assets/audio/sfx/<name>.wav
#
# Each narration group and each sound is its own build step, so they run in parallel and a changed
# text file redoes only its group (and there only the lines whose text changed). The clip names are
# read at configure time so that every clip is a known build output: later steps (lesson packages)
# can depend on single files, and a deleted clip is made again. Variables for those steps:
#   MOLVAREN_NARRATION_CLIPS_<group>   the group's WAV files
#   MOLVAREN_NARRATION_CLIPS           all narration WAV files
#   MOLVAREN_SFX_CLIPS                 all sound-effect WAV files

find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(MOLVAREN_ESPEAK espeak-ng REQUIRED)

set(MOLVAREN_NARRATION_VOICE fa CACHE STRING "espeak-ng voice for narration")
set(MOLVAREN_NARRATION_RATE 140 CACHE STRING "espeak-ng speaking rate (words per minute)")
set(MOLVAREN_NARRATION_PITCH 60 CACHE STRING "espeak-ng pitch (0-99)")

set(_mv_synth ${PROJECT_SOURCE_DIR}/tools/synth_narration.py)
set(_mv_sounds ${PROJECT_SOURCE_DIR}/tools/make_sounds.py)
# Whole words espeak-ng is given respelled, so that it says them as a Persian child hears them.
set(MOLVAREN_PRONUNCIATION ${PROJECT_SOURCE_DIR}/assets/narration/pronunciation/fa.tsv)
set(MOLVAREN_NARRATION_CLIPS)
set(MOLVAREN_SFX_CLIPS)

file(GLOB _mv_narration_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/narration/*.tsv)
foreach(tsv ${_mv_narration_sources})
  get_filename_component(group ${tsv} NAME_WLE)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${_mv_synth} --list ${tsv}
    OUTPUT_VARIABLE names ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Narration texts ${tsv} are malformed:\n${err}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tsv})
  string(STRIP "${names}" names)
  string(REPLACE "\n" ";" names "${names}")
  set(outdir ${MOLVAREN_ASSET_OUT}/audio/narration/${group})
  set(clips)
  foreach(name ${names})
    list(APPEND clips ${outdir}/${name}.wav)
  endforeach()
  add_custom_command(OUTPUT ${outdir}/manifest.json
    BYPRODUCTS ${clips}
    COMMAND ${Python3_EXECUTABLE} ${_mv_synth} ${tsv} ${outdir}
      --voice ${MOLVAREN_NARRATION_VOICE} --rate ${MOLVAREN_NARRATION_RATE}
      --pitch ${MOLVAREN_NARRATION_PITCH} --espeak ${MOLVAREN_ESPEAK}
      --pronunciation ${MOLVAREN_PRONUNCIATION}
    DEPENDS ${tsv} ${_mv_synth} ${MOLVAREN_PRONUNCIATION}
    COMMENT "Synthesising narration '${group}'"
    VERBATIM)
  set(MOLVAREN_NARRATION_CLIPS_${group} ${clips})
  list(APPEND MOLVAREN_NARRATION_CLIPS ${clips})
  list(APPEND MOLVAREN_GENERATED_ASSETS ${outdir}/manifest.json)
endforeach()

set(_mv_recipe ${PROJECT_SOURCE_DIR}/assets/sounds/sounds.json)
execute_process(COMMAND ${Python3_EXECUTABLE} ${_mv_sounds} --list ${_mv_recipe}
  OUTPUT_VARIABLE names ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Sound recipe ${_mv_recipe} is malformed:\n${err}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_mv_recipe})
string(STRIP "${names}" names)
string(REPLACE "\n" ";" names "${names}")
file(MAKE_DIRECTORY ${MOLVAREN_ASSET_OUT}/audio/sfx)
foreach(name ${names})
  set(out ${MOLVAREN_ASSET_OUT}/audio/sfx/${name}.wav)
  add_custom_command(OUTPUT ${out}
    COMMAND ${Python3_EXECUTABLE} ${_mv_sounds} ${_mv_recipe} ${name} ${out}
    DEPENDS ${_mv_recipe} ${_mv_sounds}
    COMMENT "Rendering sound '${name}'"
    VERBATIM)
  list(APPEND MOLVAREN_SFX_CLIPS ${out})
  list(APPEND MOLVAREN_GENERATED_ASSETS ${out})
endforeach()
