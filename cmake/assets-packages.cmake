# Lesson packages: every folder assets/packages/<P>/ (scenes/*.json and the assets they use)
# becomes build/assets/packages/<P>.zip. The sources are not copied as loose files; the game
# reaches them only through the zips, as it would after a download. Each zip also carries the
# shared prefabs (assets/prefabs) its scenes place and the shared sprite table (assets/sprites.json),
# so a downloaded lesson draws the same as an installed one.
add_executable(molvaren-pack ${PROJECT_SOURCE_DIR}/tools/pack_main.cpp)
target_link_libraries(molvaren-pack PRIVATE molvaren_platform)
set_target_properties(molvaren-pack PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

file(GLOB _mv_shared_pack_inputs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/prefabs/*.json
  ${PROJECT_SOURCE_DIR}/assets/sprites.json)
set(_mv_shared ${PROJECT_SOURCE_DIR}/assets)
file(GLOB MOLVAREN_PACKAGE_DIRS LIST_DIRECTORIES true CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/assets/packages/*)
foreach(pkg_dir ${MOLVAREN_PACKAGE_DIRS})
  if(NOT IS_DIRECTORY ${pkg_dir})
    continue()
  endif()
  get_filename_component(pkg_name ${pkg_dir} NAME)
  file(GLOB_RECURSE pkg_files CONFIGURE_DEPENDS ${pkg_dir}/*)
  # Ninja rebuilds on changed or newer inputs only; this list file changes when a file is added
  # or removed, so a removal rebuilds the zip too.
  set(pkg_list ${CMAKE_BINARY_DIR}/package-lists/${pkg_name}.txt)
  string(REPLACE ";" "\n" pkg_list_text "${pkg_files}")
  file(CONFIGURE OUTPUT ${pkg_list} CONTENT "${pkg_list_text}\n" @ONLY)
  set(pkg_zip ${MOLVAREN_ASSET_OUT}/packages/${pkg_name}.zip)
  # A package carries the narration clips synthesised for the text group of its own name
  # (assets/narration/<P>.tsv), so a downloaded lesson speaks from its own files.
  set(pkg_clips ${MOLVAREN_NARRATION_CLIPS_${pkg_name}})
  if(pkg_clips)
    set(stage ${CMAKE_BINARY_DIR}/package-stage/${pkg_name})
    set(clip_dir ${stage}/audio/narration/${pkg_name})
    add_custom_command(OUTPUT ${pkg_zip}
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${pkg_dir} ${stage}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${clip_dir}
      COMMAND ${CMAKE_COMMAND} -E copy ${pkg_clips} ${clip_dir}
      COMMAND molvaren-pack --shared ${_mv_shared} ${stage} ${pkg_zip}
      DEPENDS molvaren-pack ${pkg_files} ${pkg_list} ${pkg_clips} ${_mv_shared_pack_inputs}
      COMMENT "Packing lesson package ${pkg_name} with its narration"
      VERBATIM)
  else()
    add_custom_command(OUTPUT ${pkg_zip}
      COMMAND molvaren-pack --shared ${_mv_shared} ${pkg_dir} ${pkg_zip}
      DEPENDS molvaren-pack ${pkg_files} ${pkg_list} ${_mv_shared_pack_inputs}
      COMMENT "Packing lesson package ${pkg_name}"
      VERBATIM)
  endif()
  list(APPEND MOLVAREN_GENERATED_ASSETS ${pkg_zip})
endforeach()
