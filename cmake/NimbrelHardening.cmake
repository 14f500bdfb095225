# Hardens the installed programs and the libraries built into them:
# position-independent executables, a stack protector, checked string and
# memory functions (_FORTIFY_SOURCE, which only works with optimisation) and
# a read-only, immediately bound relocation table.
#
# A packager's flags win: each measure is left out when CMAKE_CXX_FLAGS (which
# CMake seeds from CXXFLAGS; debhelper adds dpkg-buildflags' CPPFLAGS to it) or
# CMAKE_EXE_LINKER_FLAGS (seeded from LDFLAGS) already decide it, either way:
# -fno-stack-protector, -U_FORTIFY_SOURCE or -Wl,-z,lazy are kept as given.
# Sanitizer and fuzzing builds are left alone: their runtimes do their own
# checking and some of these flags hide what they look for.
#
# Sets NIMBREL_HARDENING to the measures this build adds (pie, stack-protector,
# fortify, relro, now), for the install test to check.
option(NIMBREL_HARDEN "Build hardened programs (PIE, stack protector, _FORTIFY_SOURCE, -z relro -z now)" ON)

set(NIMBREL_HARDENING)
if(NIMBREL_HARDEN AND NOT (NIMBREL_SANITIZE OR NIMBREL_TSAN OR NIMBREL_FUZZ)
   AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  string(TOUPPER "${CMAKE_BUILD_TYPE}" _nimbrel_config)
  set(_nimbrel_compile "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${_nimbrel_config}}")
  set(_nimbrel_link "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${_nimbrel_config}}")
  if(NOT _nimbrel_compile MATCHES "-f(no-)?(pie|PIE|pic|PIC)( |$)" AND NOT _nimbrel_link MATCHES "-(no-)?pie( |$)")
    include(CheckPIESupported)
    check_pie_supported(LANGUAGES CXX)
    list(APPEND NIMBREL_HARDENING pie)
  endif()
  if(NOT _nimbrel_compile MATCHES "-f(no-)?stack-protector")
    list(APPEND NIMBREL_HARDENING stack-protector)
  endif()
  # Only where the build optimises; at -O0 glibc ignores it with a warning.
  if(NOT _nimbrel_compile MATCHES "_FORTIFY_SOURCE" AND _nimbrel_config MATCHES "^(RELEASE|RELWITHDEBINFO|MINSIZEREL)$")
    list(APPEND NIMBREL_HARDENING fortify)
  endif()
  if(NOT _nimbrel_link MATCHES "relro")
    list(APPEND NIMBREL_HARDENING relro)
  endif()
  if(NOT _nimbrel_link MATCHES "-z,now|-z,lazy|-z now|-z lazy|-znow|-zlazy")
    list(APPEND NIMBREL_HARDENING now)
  endif()
endif()

# nimbrel_harden(target...): gives the given targets the measures of
# NIMBREL_HARDENING; linker options go to the executables and loadable
# modules among them.
function(nimbrel_harden)
  foreach(target IN LISTS ARGN)
    get_target_property(type ${target} TYPE)
    if(pie IN_LIST NIMBREL_HARDENING)
      set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    endif()
    if(stack-protector IN_LIST NIMBREL_HARDENING)
      target_compile_options(${target} PRIVATE -fstack-protector-strong)
    endif()
    if(fortify IN_LIST NIMBREL_HARDENING)
      target_compile_definitions(${target} PRIVATE _FORTIFY_SOURCE=2)
    endif()
    if(relro IN_LIST NIMBREL_HARDENING AND type MATCHES "^(EXECUTABLE|MODULE_LIBRARY)$")
      target_link_options(${target} PRIVATE LINKER:-z,relro)
    endif()
    if(now IN_LIST NIMBREL_HARDENING AND type MATCHES "^(EXECUTABLE|MODULE_LIBRARY)$")
      target_link_options(${target} PRIVATE LINKER:-z,now)
    endif()
  endforeach()
endfunction()
