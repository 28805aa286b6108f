// The Direct3D back ends' own cases.

#include "tests/gpu/gpu_test_util.h"

namespace {

using D3DBackend = GpuTest;

TEST_F(D3DBackend, RunsOnTheRequestedBackEnd) { EXPECT_EQ(GPU_ActiveAPI(), api_); }

}  // namespace
