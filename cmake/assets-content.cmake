# What the content server serves, made into the folder the setting `content_server` names by
# default, so the pages that download from it work with no server at all:
#
#   build/assets/content/narrations/<clip>.mp3   the narrations page's stories: each clip
#       synthesised from assets/narration/stories.tsv (cmake/assets-audio.cmake), encoded as an
#       MP3 by molvaren-mp3 through libsndfile, which the game already decodes its clips with
#   build/assets/content/bundles/<B>.zip         the bundle host's packages, packed from
#       assets/bundles/<B>/ as lesson packages are (scenes, object assets, the shared prefabs and
#       sprite table they need)
add_executable(molvaren-mp3 ${PROJECT_SOURCE_DIR}/tools/encode_mp3.cpp)
target_link_libraries(molvaren-mp3 PRIVATE PkgConfig::SNDFILE)
set_target_properties(molvaren-mp3 PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

set(_mv_story_dir ${MOLVAREN_ASSET_OUT}/content/narrations)
set(MOLVAREN_STORY_MP3S)
foreach(wav ${MOLVAREN_NARRATION_CLIPS_stories})
  get_filename_component(clip ${wav} NAME_WE)
  set(mp3 ${_mv_story_dir}/${clip}.mp3)
  add_custom_command(OUTPUT ${mp3}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_mv_story_dir}
    COMMAND molvaren-mp3 ${wav} ${mp3}
    DEPENDS molvaren-mp3 ${wav} ${MOLVAREN_ASSET_OUT}/audio/narration/stories/manifest.json
    COMMENT "Encoding story ${clip} as MP3"
    VERBATIM)
  list(APPEND MOLVAREN_STORY_MP3S ${mp3})
  list(APPEND MOLVAREN_GENERATED_ASSETS ${mp3})
endforeach()

set(_mv_bundle_dir ${MOLVAREN_ASSET_OUT}/content/bundles)
file(GLOB _mv_shared_bundle_inputs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/prefabs/*.json
  ${PROJECT_SOURCE_DIR}/assets/sprites.json)
file(GLOB _mv_bundles LIST_DIRECTORIES true CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/bundles/*)
foreach(bundle_dir ${_mv_bundles})
  if(NOT IS_DIRECTORY ${bundle_dir})
    continue()
  endif()
  get_filename_component(bundle ${bundle_dir} NAME)
  file(GLOB_RECURSE bundle_files CONFIGURE_DEPENDS ${bundle_dir}/*)
  set(bundle_zip ${_mv_bundle_dir}/${bundle}.zip)
  add_custom_command(OUTPUT ${bundle_zip}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_mv_bundle_dir}
    COMMAND molvaren-pack --shared ${PROJECT_SOURCE_DIR}/assets ${bundle_dir} ${bundle_zip}
    DEPENDS molvaren-pack ${bundle_files} ${_mv_shared_bundle_inputs}
    COMMENT "Packing bundle ${bundle}"
    VERBATIM)
  list(APPEND MOLVAREN_GENERATED_ASSETS ${bundle_zip})
endforeach()
