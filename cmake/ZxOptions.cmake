# Compiler flags shared by every target of the project.
add_library(zx_options INTERFACE)
target_compile_options(zx_options INTERFACE -Wall -Wextra -Wpedantic
                       -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(zx_options INTERFACE -Wshadow=local)
endif()
if(ZX_WERROR)
  target_compile_options(zx_options INTERFACE -Werror)
endif()
if(ZX_SANITIZE STREQUAL "thread")
  target_compile_options(zx_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(zx_options INTERFACE -fsanitize=thread)
elseif(ZX_SANITIZE)
  target_compile_options(zx_options INTERFACE -fsanitize=address,undefined
                         -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(zx_options INTERFACE -fsanitize=address,undefined)
endif()
if(ZX_FUZZ)
  target_compile_options(zx_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                         -fno-omit-frame-pointer)
  target_link_options(zx_options INTERFACE -fsanitize=address,undefined)
endif()
target_include_directories(zx_options INTERFACE "${CMAKE_SOURCE_DIR}/src")
target_compile_definitions(zx_options INTERFACE
  ZX_SOURCE_ASSETS="${CMAKE_SOURCE_DIR}/assets" ZX_VERSION="${PROJECT_VERSION}")
