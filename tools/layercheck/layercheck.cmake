# Checks the include graph of src/ against the module lists: every module folder declares
# its DEPS (hv_module) and every program folder its DEPS (hv_program); a source file may
# include only headers of its own module, of a module its folder lists, and never of a
# higher layer (platform < base < engine, net, external < hv). A module that lists one it
# never includes is reported too, so the lists stay exact. Test files (*_test.cpp) may also
# include the modules listed under TEST_DEPS.
#
# Calls go down between folders too: two folders beside each other anywhere inside one tree
# (base/os and base/rtl, hv/ui/game/map and hv/ui/game/compass; each with everything below
# it) may not include each other from their non-test files, whether they are modules or
# plain folders of one. The lower one reaches the upper through a table the upper installs,
# or an event, or the shared piece moves down; the report names the pair and every include
# between them. Pairs still open are listed in HV_OPEN_PAIRS below, and the list only shrinks.
#
#   cmake -DSOURCE_DIR=<repository> -P tools/layercheck/layercheck.cmake
#
# Everything is read from the tree, so new modules and folders need no change here; a new
# top-level folder under src/ needs its layer in HV_LAYER_OF below.
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
endif()
set(src "${SOURCE_DIR}/src")

set(HV_LAYER_OF_platform 0)
set(HV_LAYER_OF_base 1)
set(HV_LAYER_OF_engine 2)
set(HV_LAYER_OF_net 2)
set(HV_LAYER_OF_external 2)
set(HV_LAYER_OF_hv 3)

# Folder pairs that include each other today, each "a|b" with a before b. Not to be added to:
# a listed pair that no longer includes both ways is reported, so the entry goes with it.
if(NOT DEFINED HV_OPEN_PAIRS)
  set(HV_OPEN_PAIRS
      # The assertion and the heap live in base/os/win32/exe, below everything else in base,
      # while the rest of base/os is built on base/rtl's containers and text.
      "base/crypt|base/os"
      "base/os|base/rtl"
      # The mixer's core registers its reverb unit and its platform outputs, which use the core.
      "external/smx/lib|external/smx/src"
      "external/smx/src|external/smx/win32")
endif()

set(errors "")
macro(report text)
  string(APPEND errors "  ${text}\n")
endmacro()

# Layer of a path relative to src/, or empty when its top folder has none.
function(layer_of rel out)
  string(REGEX MATCH "^[^/]+" top "${rel}")
  set(${out} "${HV_LAYER_OF_${top}}" PARENT_SCOPE)
endfunction()

# The arguments of a call to `command` in a CMakeLists text, as a list; empty when absent.
function(call_args text command out)
  string(REGEX MATCH "${command}\\(([^)]*)\\)" match "${text}")
  set(args "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "#[^\n]*" "" args "${args}")
  string(REGEX REPLACE "[ \t\r\n]+" ";" args "${args}")
  list(FILTER args EXCLUDE REGEX "^$")
  set(${out} "${args}" PARENT_SCOPE)
endfunction()

# The values after `keyword` in the list named list_var, up to the next upper-case keyword.
function(keyword_values list_var keyword out)
  set(values "")
  set(collecting FALSE)
  foreach(arg IN LISTS ${list_var})
    if(arg MATCHES "^[A-Z_]+$")
      if(arg STREQUAL keyword)
        set(collecting TRUE)
      else()
        set(collecting FALSE)
      endif()
    elseif(collecting)
      list(APPEND values "${arg}")
    endif()
  endforeach()
  set(${out} "${values}" PARENT_SCOPE)
endfunction()

# Units: every folder with hv_module or hv_program, named as hv_module names it.
file(GLOB_RECURSE lists "${src}/*/CMakeLists.txt")
set(units "")
foreach(list_file IN LISTS lists)
  file(READ "${list_file}" text)
  get_filename_component(dir "${list_file}" DIRECTORY)
  file(RELATIVE_PATH rel "${src}" "${dir}")
  if(text MATCHES "hv_module\\(")
    call_args("${text}" "hv_module" args)
  elseif(text MATCHES "hv_program\\(")
    call_args("${text}" "hv_program" args)
  else()
    continue()
  endif()
  string(REPLACE "/" "_" name "${rel}")
  keyword_values(args DEPS deps)
  keyword_values(args TEST_DEPS test_deps)
  set(UNIT_OF_${rel} "${name}")
  set(DEPS_${name} "${deps}")
  set(TEST_DEPS_${name} "${test_deps}")
  set(USED_${name} "")
  list(APPEND units "${name}")
  layer_of("${rel}" layer)
  if(layer STREQUAL "")
    report("src/${rel}: folder outside every layer")
  endif()
endforeach()
foreach(name IN LISTS units)
  foreach(dep IN LISTS DEPS_${name} TEST_DEPS_${name})
    # tools_* are the writers and peers under tools/ that tests link.
    if(NOT dep IN_LIST units AND NOT dep MATCHES "^tools_")
      report("${name}: lists ${dep}, which is no module")
    endif()
  endforeach()
endforeach()

# The unit a folder (relative to src/) belongs to: the nearest folder that is one.
function(unit_of rel_dir out)
  set(dir "${rel_dir}")
  while(NOT DEFINED UNIT_OF_${dir})
    if(NOT dir MATCHES "/")
      set(${out} "" PARENT_SCOPE)
      return()
    endif()
    string(REGEX REPLACE "/[^/]+$" "" dir "${dir}")
  endwhile()
  set(${out} "${UNIT_OF_${dir}}" PARENT_SCOPE)
endfunction()

# The two folders beside each other that hold from_dir and to_dir, as "a>b"; empty when one
# holds the other or they lie in different trees (the layers order those).
function(fork_of from_dir to_dir out)
  string(REPLACE "/" ";" from_parts "${from_dir}")
  string(REPLACE "/" ";" to_parts "${to_dir}")
  list(LENGTH from_parts from_count)
  list(LENGTH to_parts to_count)
  set(a "")
  set(b "")
  set(i 0)
  while(i LESS from_count AND i LESS to_count)
    list(GET from_parts ${i} from_part)
    list(GET to_parts ${i} to_part)
    string(APPEND a "${from_part}")
    string(APPEND b "${to_part}")
    if(NOT from_part STREQUAL to_part)
      if(i EQUAL 0)
        break()
      endif()
      set(${out} "${a}>${b}" PARENT_SCOPE)
      return()
    endif()
    string(APPEND a "/")
    string(APPEND b "/")
    math(EXPR i "${i} + 1")
  endwhile()
  set(${out} "" PARENT_SCOPE)
endfunction()

set(reaches "")
file(GLOB_RECURSE files "${src}/*.cpp" "${src}/*.h")
foreach(file IN LISTS files)
  file(RELATIVE_PATH rel "${src}" "${file}")
  get_filename_component(rel_dir "${rel}" DIRECTORY)
  unit_of("${rel_dir}" unit)
  if(unit STREQUAL "")
    report("src/${rel}: in no module folder")
    continue()
  endif()
  layer_of("${rel}" layer)
  set(allowed ${DEPS_${unit}})
  set(is_test FALSE)
  if(rel MATCHES "_test\\.cpp$")
    set(is_test TRUE)
    list(APPEND allowed ${TEST_DEPS_${unit}})
  endif()
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${line}")
    if(NOT EXISTS "${src}/${header}")
      continue() # beside the file, or not ours
    endif()
    get_filename_component(header_dir "${header}" DIRECTORY)
    if(NOT is_test AND NOT header_dir STREQUAL rel_dir)
      fork_of("${rel_dir}" "${header_dir}" reach)
      if(reach)
        list(APPEND reaches "${reach}")
        list(APPEND "REACH_${reach}" "src/${rel} includes ${header}")
      endif()
    endif()
    unit_of("${header_dir}" target)
    if(target STREQUAL "" OR target STREQUAL unit)
      continue()
    endif()
    layer_of("${header}" target_layer)
    if(target_layer GREATER layer)
      report("src/${rel}: includes ${header} from a higher layer")
    elseif(NOT target IN_LIST allowed)
      report("src/${rel}: includes ${header} of ${target}, which ${unit} does not list")
    elseif(NOT is_test)
      list(APPEND USED_${unit} "${target}")
    endif()
  endforeach()
endforeach()

foreach(name IN LISTS units)
  foreach(dep IN LISTS DEPS_${name})
    if(NOT dep IN_LIST USED_${name})
      report("${name}: lists ${dep} but includes none of its headers")
    endif()
  endforeach()
endforeach()

list(REMOVE_DUPLICATES reaches)
set(pairs "")
foreach(reach IN LISTS reaches)
  string(REPLACE ">" ";" pair "${reach}")
  list(GET pair 0 a)
  list(GET pair 1 b)
  if(NOT a STRLESS b OR NOT DEFINED "REACH_${b}>${a}")
    continue()
  endif()
  list(APPEND pairs "${a}|${b}")
  if("${a}|${b}" IN_LIST HV_OPEN_PAIRS)
    continue()
  endif()
  report("${a} and ${b} include each other (calls go down: one of them is the lower):")
  foreach(include IN LISTS "REACH_${a}>${b}" "REACH_${b}>${a}")
    report("  ${include}")
  endforeach()
endforeach()
foreach(open IN LISTS HV_OPEN_PAIRS)
  if(NOT open IN_LIST pairs)
    report("${open}: listed as an open pair, but no longer includes both ways; drop it")
  endif()
endforeach()

if(errors)
  message(FATAL_ERROR "Module layering:\n${errors}")
endif()
list(LENGTH units count)
message(STATUS "Module layering holds for ${count} modules")
