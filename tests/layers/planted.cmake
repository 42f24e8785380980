# The include check against back-edges planted in a copy of the layers'
# folders: the clean copy passes, and each plant alone must fail, naming the
# file that holds it.
#
#   cmake -DROOT=<tree> -DWORK=<scratch folder> -P tests/layers/planted.cmake
include(${ROOT}/cmake/sources.cmake)
set(check ${ROOT}/cmake/checklayers.cmake)

file(REMOVE_RECURSE ${WORK})
file(COPY ${ROOT}/cmake DESTINATION ${WORK})
foreach(layer ${HORALINK_LAYERS})
  foreach(dir ${HORALINK_LAYER_${layer}_DIRS})
    file(GLOB files ${ROOT}/${dir}/*.h ${ROOT}/${dir}/*.cpp)
    if(files)
      file(COPY ${files} DESTINATION ${WORK}/${dir})
    endif()
  endforeach()
endforeach()

function(run_check result output)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -P ${check}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result} ${status} PARENT_SCOPE)
  set(${output} "${out}${err}" PARENT_SCOPE)
endfunction()

run_check(status output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the unplanted copy fails:\n${output}")
endif()

# file | include planted in it
set(plants
  "serial/serialport.cpp|modem/dialogue.h"          # a layer includes one above it
  "config/settings.cpp|codes/timeline.h"            # settings above their users
  "modem/dialogue.cpp|sources/reception.h"          # one subsystem includes its sibling
  "clocks/clockset.cpp|sources/reception.h"         # the clocks know no source
  "ticks/ticks.cpp|platform/pc/runtime.h"           # the program names a backend
  "platform/common/format.cpp|platform/sim/machine.h"
  "platform/crt.h|serial/serialport.h"              # an interface includes the program
  "codes/timeline.cpp|tests/support/tempdir.h"      # the program includes a test's file
  "platform/sim/machine.cpp|modem/dialogue.h"       # the simulated PC knows the program
  "platform/pc/start.cpp|platform/sim/machine.h"    # one backend names the other
  "codes/timeline.cpp|<vector>"                     # the C++ library in the program
  "platform/pc/crt_pc.cpp|<stdio.h>")               # the host's C library on the real PC
foreach(plant ${plants})
  string(REPLACE "|" ";" parts ${plant})
  list(GET parts 0 file)
  list(GET parts 1 include)
  if(NOT EXISTS ${WORK}/${file})
    message(FATAL_ERROR "no ${file} to plant in")
  endif()
  file(READ ${WORK}/${file} original)
  if(include MATCHES "^<")
    set(line "#include ${include}")
    set(shown_include "${include}")
  else()
    set(line "#include \"${include}\"")
    set(shown_include "\"${include}\"")
  endif()
  file(WRITE ${WORK}/${file} "${original}${line}\n")
  run_check(status output)
  file(WRITE ${WORK}/${file} "${original}")
  if(status EQUAL 0)
    message(FATAL_ERROR "${file} including ${include} passes the check")
  endif()
  string(FIND "${output}" "${file}: includes ${shown_include}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file} including ${include} fails, but not for that:\n${output}")
  endif()
endforeach()
list(LENGTH plants count)
message("each of ${count} planted back-edges fails the check")
