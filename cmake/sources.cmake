# The program's layers: where each one's files are and which other layers they
# may include. The host, real-PC and fuzz builds take their sources from here,
# the host build links each layer's library to the layers it uses, and the
# include check (cmake/checklayers.cmake, run by ctest) refuses any
# #include "folder/file" that this table does not allow.
#
# A layer's files are the .h and .cpp files directly in its folders; a new
# file in one of them needs no edit here. "platform" is the platform
# interfaces: the headers in platform/ itself, the code both backends share
# (platform/common) and the hardware's facts (platform/hw). The two backends
# are layers of their own, and nothing of the program may name them.
# Everything outside these folders (tests, tools, fuzz, bench) may include
# anything.
#
# From the bottom up:
set(HORALINK_LAYERS platform ticks serial config drift codes clocks sources modem app timecode sim pc)

set(HORALINK_LAYER_platform_DIRS platform platform/common platform/hw)
set(HORALINK_LAYER_platform_USES)
set(HORALINK_LAYER_ticks_DIRS ticks)
set(HORALINK_LAYER_ticks_USES platform)
set(HORALINK_LAYER_serial_DIRS serial)
set(HORALINK_LAYER_serial_USES ticks platform)
# The parameter table and the settings derived from it: pure code but for
# reading and writing the parameter file.
set(HORALINK_LAYER_config_DIRS config)
set(HORALINK_LAYER_config_USES ticks platform)
# Each clock's rate, learned from the offsets that sets find, its correction
# and the state file that keeps them: pure code but for that file.
# FIXME: not yet called by the program; the run and /A come next.
set(HORALINK_LAYER_drift_DIRS drift)
set(HORALINK_LAYER_drift_USES config ticks platform)
# The pure readers of the time codes and their records.
set(HORALINK_LAYER_codes_DIRS codes)
set(HORALINK_LAYER_codes_USES config platform)
# The clocks and their setting, which returns what it found.
set(HORALINK_LAYER_clocks_DIRS clocks)
set(HORALINK_LAYER_clocks_USES config ticks platform)
# The time sources: each hands over a sample of a second.
set(HORALINK_LAYER_sources_DIRS sources)
set(HORALINK_LAYER_sources_USES codes config serial ticks platform)
set(HORALINK_LAYER_modem_DIRS modem)
set(HORALINK_LAYER_modem_USES config serial ticks platform)
set(HORALINK_LAYER_app_DIRS app)
set(HORALINK_LAYER_app_USES modem sources clocks codes config serial ticks platform)
# The time service's side of the line codes: host only, shared by the
# simulated PC and the TCP server; it may use the program's time records.
set(HORALINK_LAYER_timecode_DIRS timecode)
set(HORALINK_LAYER_timecode_USES codes platform)
set(HORALINK_LAYER_sim_DIRS platform/sim)
set(HORALINK_LAYER_sim_USES timecode platform)
set(HORALINK_LAYER_pc_DIRS platform/pc)
set(HORALINK_LAYER_pc_USES platform)

# The layers that make up the program itself, on either PC; app/main.cpp is
# the program's entry and goes only into executables.
set(HORALINK_PROGRAM_LAYERS platform ticks serial config drift codes clocks sources modem app)
set(HORALINK_PROGRAM_MAIN app/main.cpp)
# The only system headers the program and the real-PC backend may include:
# the freestanding ones clang provides for the 16-bit build. No C++ library.
set(HORALINK_PROGRAM_SYSTEM_HEADERS stdint.h stdarg.h stddef.h)

# out: the .cpp files of the given layers under root (absolute paths), without
# the program's main.
function(horalink_layer_sources out root)
  set(sources)
  foreach(layer ${ARGN})
    if(NOT DEFINED HORALINK_LAYER_${layer}_DIRS)
      message(FATAL_ERROR "cmake/sources.cmake: no layer ${layer}")
    endif()
    foreach(dir ${HORALINK_LAYER_${layer}_DIRS})
      file(GLOB found CONFIGURE_DEPENDS ${root}/${dir}/*.cpp)
      list(APPEND sources ${found})
    endforeach()
  endforeach()
  list(REMOVE_ITEM sources ${root}/${HORALINK_PROGRAM_MAIN})
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
