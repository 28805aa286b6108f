// Entry of the Direct3D tests: GoogleTest with the back end named by
// KST_GPU_API (d3d11 unless set), printed so the log says which one ran.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/gpu_d3d/d3d_test_platform.h"

int main(int argc, char** argv) {
    if (argc == 3 && !strcmp(argv[1], kD3D12ProbeFlag)) return D3DTest_Probe(argv[2]);
    const char* api = getenv("KST_GPU_API");
    printf("KST_GPU_API=%s\n", api && *api ? api : "d3d11");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
