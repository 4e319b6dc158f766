# Hardening of every Linux binary, as Debian builds its packages (dpkg-buildflags'
# "hardening=+all" less PIE, which CMAKE_POSITION_INDEPENDENT_CODE already gives):
# stack protector, read-only relocations bound at start, and the checked variants of
# the C library's string and memory functions in optimised builds (_FORTIFY_SOURCE
# needs the optimiser). Sanitizer and fuzz builds check memory themselves, and
# _FORTIFY_SOURCE's checked functions would hide accesses from them.
if(WIN32)
  return()
endif()
add_compile_options(-fstack-protector-strong)
add_link_options(-Wl,-z,relro,-z,now)
if(NOT CORVANE_SANITIZE AND NOT CORVANE_FUZZ)
  add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endif()
