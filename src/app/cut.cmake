# zolvex-cut: the export engine, probing and the keyframe map from the command line.
add_library(zx_cut STATIC ${CMAKE_CURRENT_SOURCE_DIR}/cut_options.cpp
                          ${CMAKE_CURRENT_SOURCE_DIR}/cut_commands.cpp
                          ${CMAKE_CURRENT_SOURCE_DIR}/cut_progress.cpp)
target_link_libraries(zx_cut PUBLIC zx_export zx_media zx_core zx_app_base zx_options
                      PRIVATE PkgConfig::NLOHMANN)
add_executable(zolvex-cut ${CMAKE_CURRENT_SOURCE_DIR}/cut_main.cpp)
target_link_libraries(zolvex-cut PRIVATE zx_cut zx_options)
set_target_properties(zolvex-cut PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
