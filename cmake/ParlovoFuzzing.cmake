# The fuzz build (scripts/fuzz): everything compiled for libFuzzer's coverage
# and checked by AddressSanitizer and UBSan, which stop at the first fault.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "PARLOVO_FUZZ needs clang: configure with -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
endif()
set(PARLOVO_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_compile_options(${PARLOVO_SANITIZERS} -fsanitize=fuzzer-no-link)
add_link_options(${PARLOVO_SANITIZERS} -fuse-ld=lld)
