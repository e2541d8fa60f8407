# Helpers shared by the folder CMakeLists files.

# tallyra_library(<name> [DEPS <targets...>])
# A static library made of every .cpp in the calling folder (not its sub-folders
# named main/), linked with DEPS.
function(tallyra_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${wxWidgets_LIBRARIES} Threads::Threads)
endfunction()
