# One INTERFACE target carries the language standard, the warnings and the sanitizer
# options; every target of the project links it.
add_library(vantor_common INTERFACE)
target_compile_features(vantor_common INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)

target_compile_options(vantor_common INTERFACE
  -Wall -Wextra -Wold-style-cast -Wnon-virtual-dtor -Wshadow=local)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  target_compile_options(vantor_common INTERFACE -Wno-unknown-warning-option)
endif()
if(VANTOR_WERROR)
  target_compile_options(vantor_common INTERFACE -Werror)
endif()

if(VANTOR_SANITIZE)
  set(_vantor_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(vantor_common INTERFACE ${_vantor_san})
  target_link_options(vantor_common INTERFACE ${_vantor_san})
endif()

# The fuzzers need coverage feedback from the code they drive, not only from their own file.
if(VANTOR_FUZZ)
  target_compile_options(vantor_common INTERFACE -fsanitize=fuzzer-no-link)
endif()

target_compile_definitions(vantor_common INTERFACE
  VANTOR_VERSION="${PROJECT_VERSION}")
