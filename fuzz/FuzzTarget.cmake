# A libFuzzer target (clang only; BONBRIX_FUZZ=ON). The fuzz preset builds the project's own
# libraries with -fsanitize=fuzzer-no-link,address,undefined, so what a target links carries the
# coverage probes; the target itself adds libFuzzer's main.
#   bonbrix_fuzz_target(NAME SOURCES ... [LIBS ...])
function(bonbrix_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  bonbrix_warnings(${name})
endfunction()
