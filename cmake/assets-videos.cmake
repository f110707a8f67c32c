# The video lessons, made at build time from assets/videos/videos.json by tools/make_videos.py
# (shapes composed by FFmpeg's filters, Persian narration by espeak-ng, encoded with FFmpeg):
#
#   build/assets/content/videos/<name>.mp4
#
# They sit under the content server's default folder, so the video page plays them from file
# addresses with no server; a web server that serves the same folder serves the same videos.
# Each video is its own build step. Variable for later steps: MOLVAREN_VIDEOS.

find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(MOLVAREN_FFMPEG ffmpeg REQUIRED)
find_program(MOLVAREN_ESPEAK espeak-ng REQUIRED)

set(_mv_video_tool ${PROJECT_SOURCE_DIR}/tools/make_videos.py)
set(_mv_video_recipe ${PROJECT_SOURCE_DIR}/assets/videos/videos.json)
execute_process(COMMAND ${Python3_EXECUTABLE} ${_mv_video_tool} --list ${_mv_video_recipe}
  OUTPUT_VARIABLE names ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Video recipe ${_mv_video_recipe} is malformed:\n${err}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_mv_video_recipe})
string(STRIP "${names}" names)
string(REPLACE "\n" ";" names "${names}")
set(MOLVAREN_VIDEOS)
set(_mv_video_dir ${MOLVAREN_ASSET_OUT}/content/videos)
foreach(name ${names})
  add_custom_command(OUTPUT ${_mv_video_dir}/${name}.mp4
    COMMAND ${Python3_EXECUTABLE} ${_mv_video_tool} ${_mv_video_recipe} ${_mv_video_dir} --only ${name}
      --ffmpeg ${MOLVAREN_FFMPEG} --espeak ${MOLVAREN_ESPEAK}
    DEPENDS ${_mv_video_recipe} ${_mv_video_tool}
    COMMENT "Making the video '${name}'"
    VERBATIM)
  list(APPEND MOLVAREN_VIDEOS ${_mv_video_dir}/${name}.mp4)
endforeach()
list(APPEND MOLVAREN_GENERATED_ASSETS ${MOLVAREN_VIDEOS})
