# Renders the demo map (file id 300001) of a copy of the demo archive into OUT/demo.png and
# fails unless the picture is written and every chunk of the 4 x 4 map is drawn.
file(MAKE_DIRECTORY ${OUT})
file(COPY_FILE ${ARCHIVE} ${OUT}/Hv.dat)
set(ENV{HV_HEADLESS} 1)
execute_process(COMMAND ${MAPSHOT} ${OUT}/Hv.dat 300001 ${OUT}/demo.png 0 0 -12000 0 0 0
                RESULT_VARIABLE result OUTPUT_VARIABLE chunks)
if(NOT result EQUAL 0 OR NOT EXISTS ${OUT}/demo.png)
  message(FATAL_ERROR "mapshot failed (${result})")
endif()
string(REGEX MATCHALL "chunk [0-9]+,[0-9]+" drawn "${chunks}")
list(LENGTH drawn count)
if(NOT count EQUAL 16)
  message(FATAL_ERROR "mapshot drew ${count} of the demo map's 16 chunks:\n${chunks}")
endif()
message(STATUS "demo map: ${OUT}/demo.png, ${count} chunks")
