# Reports the size of a .COM file and refuses one DOS cannot load.
file(SIZE ${FILE} size)
get_filename_component(name ${FILE} NAME)
math(EXPR kib "(${size} + 1023) / 1024")
message(STATUS "${name}: ${size} bytes (${kib} KiB)")
if(size GREATER 65278)
  message(FATAL_ERROR "${name} is larger than a .COM file can be")
endif()
