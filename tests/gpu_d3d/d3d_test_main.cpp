// Entry of the Direct3D tests: GoogleTest with the back end named by
// KST_GPU_API (d3d11 unless set), printed so the log says which one ran.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* api = getenv("KST_GPU_API");
    printf("KST_GPU_API=%s\n", api && *api ? api : "d3d11");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
