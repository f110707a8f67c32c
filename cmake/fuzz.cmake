# Fuzz builds: clang 14 cannot emit coverage for coroutine bodies ("Cannot represent a
# difference across sections"), so the files that write coroutines are built without it. They
# are still built with the sanitizers; the fuzzer only learns nothing from their branches.
function(molvaren_fuzz_skip_coroutine_coverage)
  foreach(target ${ARGN})
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    foreach(src ${sources})
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${dir} OUTPUT_VARIABLE path)
      file(STRINGS ${path} coroutine REGEX "co_(await|return|yield)" LIMIT_COUNT 1)
      if(coroutine)
        set_property(SOURCE ${path} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS
          -fno-sanitize-coverage=inline-8bit-counters,indirect-calls,trace-cmp,pc-table)
      endif()
    endforeach()
  endforeach()
endfunction()
