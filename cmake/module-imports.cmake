# Writes the dynamic list of the symbols the binary's modules name (cmake -P, run by the build):
# every symbol the modules define or leave undefined, one line each. The binary exports just
# those of them it defines, instead of all of its some 22,000 symbols, so that a module still
# finds the engine in the binary (and shares the binary's single copy of anything both define)
# while the start of every run carries a dynamic symbol table of a few hundred names.
#
#   cmake -DNM=nm -DOUT=FILE "-DMODULES=a.so;b.so" -P module-imports.cmake
set(_names "")
foreach(_module IN LISTS MODULES)
  execute_process(COMMAND ${NM} -D --format=posix ${_module} OUTPUT_VARIABLE _out RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "${NM} cannot read ${_module}")
  endif()
  string(REPLACE "\n" ";" _lines "${_out}")
  foreach(_line IN LISTS _lines)
    # "NAME[@VERSION] TYPE [VALUE SIZE]"
    if(_line MATCHES "^([^ @]+)")
      list(APPEND _names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES _names)
list(SORT _names)
list(JOIN _names ";\n  " _body)
set(_text "{\n  ${_body};\n};\n")
# Rewritten only when it changes, so that a module rebuilt with the same imports relinks nothing.
if(EXISTS "${OUT}")
  file(READ "${OUT}" _old)
endif()
if(NOT _old STREQUAL _text)
  file(WRITE "${OUT}" "${_text}")
endif()
