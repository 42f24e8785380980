# The layer table (sources.cmake) for scripts: one line a folder, "layer
# folder", bottom layer first, on standard error as cmake -P prints.
#
#   cmake -P cmake/printlayers.cmake 2>&1
include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)
foreach(layer ${HORALINK_LAYERS})
  foreach(dir ${HORALINK_LAYER_${layer}_DIRS})
    message("${layer} ${dir}")
  endforeach()
endforeach()
