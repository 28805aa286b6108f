# The Windows build: the GPU front end with both Direct3D back ends and their
# tests. The rest of the engine stands on the POSIX platform layer, and there
# is no Windows build of glslang or SDL2 here, so neither the player nor the
# Vulkan back end is part of it.
add_subdirectory(gpu)
if(KST_BUILD_TESTS)
  enable_testing()
  # GoogleTest from Debian's sources, built with the cross compiler.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  add_subdirectory(tests/gpu_d3d)
endif()
