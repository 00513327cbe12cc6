# Hardening for the optimised builds the package is made from (RelWithDebInfo,
# Release): checked string and memory functions (_FORTIFY_SOURCE needs the
# optimiser), a stack protector, position-independent executables, and the
# relocations resolved at start and then made read-only (RELRO, BIND_NOW).
# The sanitizer and fuzz builds bring instrumentation of their own instead.

if(LIRABO_SANITIZE OR LIRABO_TSAN OR LIRABO_FUZZ)
  return()
endif()

include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

set(_lirabo_optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
add_compile_options(
  "$<${_lirabo_optimised}:-D_FORTIFY_SOURCE=2>"
  "$<${_lirabo_optimised}:-fstack-protector-strong>")
# Where the processor has them (control-flow protection is x86's).
include(CheckCXXCompilerFlag)
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "LIRABO_HAS${flag}" var)
  check_cxx_compiler_flag(${flag} ${var})
  if(${var})
    add_compile_options("$<${_lirabo_optimised}:${flag}>")
  endif()
endforeach()
add_link_options(
  "$<${_lirabo_optimised}:LINKER:-z,relro>"
  "$<${_lirabo_optimised}:LINKER:-z,now>")
