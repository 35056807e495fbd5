# Delay-import libraries: a DLL linked through one of them is loaded at the first call into
# it instead of when the process starts. The saver run (/s) calls nothing in the user
# interface, graphics and shell DLLs, and under Wine loading user32 and gdi32 alone takes
# longer than all the rest of the module's start; a preview without a tank picture never
# needs the picture loader's DLLs.
#
#   saver_delay_imports(TARGET <executable> CODE <targets compiled into it>... DLLS <base names>...)
#
# Each library is made from the toolchain's own import library: the functions it names go
# into a .def file (for i686 with their @N suffix, which --kill-at drops from the imported
# name), and dlltool turns that into a delay-import library, linked ahead of the ordinary
# import libraries so that every call resolves through it. The helper that loads the DLL
# on the first call comes with the MinGW run time.
#
# The CODE targets call these DLLs through the libraries' stubs, not through the import
# address table directly as a dllimport declaration would: the 32-bit linker keeps a
# delay-import stub only when code calls it by name, and the table's entry points into that
# stub, so without it the entry stays empty and the first call jumps to address 0. The
# headers leave out dllimport for a DLL when its own build macro is defined (_USER32_ and
# the like), and those macros change nothing else.

if(CMAKE_SCRIPT_MODE_FILE)
  # cmake -DNM=<nm> -DIMPORT_LIBRARY=<lib.a> -DDLL=<name.dll> -DDEF=<out.def> -DUNDERSCORE=ON|OFF -P this file
  execute_process(COMMAND ${NM} --defined-only ${IMPORT_LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot list ${IMPORT_LIBRARY}")
  endif()
  string(REGEX MATCHALL " T [^\n]+" functions "${symbols}")
  set(exports)
  foreach(function IN LISTS functions)
    string(REGEX REPLACE "^ T " "" name "${function}")
    if(UNDERSCORE)
      string(REGEX REPLACE "^_" "" name "${name}")
    endif()
    list(APPEND exports "${name}")
  endforeach()
  list(REMOVE_DUPLICATES exports)
  list(SORT exports)
  list(JOIN exports "\n" text)
  file(WRITE ${DEF} "LIBRARY ${DLL}\nEXPORTS\n${text}\n")
  return()
endif()

function(saver_delay_imports)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET" "CODE;DLLS")
  set(folder ${CMAKE_BINARY_DIR}/delay-imports)
  file(MAKE_DIRECTORY ${folder})
  set(underscore OFF)
  set(kill_at)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    set(underscore ON)
    set(kill_at --kill-at)
  endif()
  set(libraries)
  set(definitions)
  foreach(dll IN LISTS arg_DLLS)
    set(import_library ${CMAKE_FIND_ROOT_PATH}/lib/lib${dll}.a)
    set(def ${folder}/${dll}.def)
    set(library ${folder}/lib${dll}-delay.a)
    add_custom_command(
      OUTPUT ${library}
      COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DIMPORT_LIBRARY=${import_library} -DDLL=${dll}.dll
              -DDEF=${def} -DUNDERSCORE=${underscore} -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
      COMMAND ${CMAKE_DLLTOOL} ${kill_at} --input-def ${def} --dllname ${dll}.dll --output-delaylib ${library}
      DEPENDS ${import_library} ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
      WORKING_DIRECTORY ${folder}
      VERBATIM)
    list(APPEND libraries ${library})
    string(TOUPPER "_${dll}_" macro)
    list(APPEND definitions ${macro})
  endforeach()
  foreach(code IN LISTS arg_CODE)
    target_compile_definitions(${code} PRIVATE ${definitions})
  endforeach()
  add_custom_target(${arg_TARGET}_delay_imports DEPENDS ${libraries})
  add_dependencies(${arg_TARGET} ${arg_TARGET}_delay_imports)
  target_link_libraries(${arg_TARGET} PRIVATE ${libraries})
endfunction()
