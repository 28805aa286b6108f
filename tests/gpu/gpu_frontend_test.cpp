// The front end's back-end choice, driven with stand-in back ends.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gpu/gpu_backend.h"

namespace {

// Ids of the fake back ends in the order the front end called them; SetUp clears it, and tests
// compare it with the expected try order.
std::vector<int> g_tried;
// Id of the one fake that succeeds; 0 matches no fake, so by default every candidate fails.
int g_succeed_api = 0;
// Only its address is used: it is the non-null device the succeeding fake returns.
int g_fake_device = 0;

// One creator per id: it records the attempt, then succeeds only when its id equals g_succeed_api;
// id 2 fails with an empty message, and ids 1 and 3 fail with "sebep <id>".
template <int Api>
GPUDevice* FakeCreate(SDL_Window*, char* error, int size) {
    g_tried.push_back(Api);
    if (Api == g_succeed_api) return reinterpret_cast<GPUDevice*>(&g_fake_device);
    if (Api == 2) return nullptr;  // leaves its message empty
    snprintf(error, (size_t)size, "sebep %d", Api);
    return nullptr;
}

const GPUBackend kFake1 = GPU_UNSUPPORTED_BACKEND("F1", FakeCreate<1>);
const GPUBackend kFake2 = GPU_UNSUPPORTED_BACKEND("F2", FakeCreate<2>);
const GPUBackend kFake3 = GPU_UNSUPPORTED_BACKEND("F3", FakeCreate<3>);

class GpuChoice : public ::testing::Test {
protected:
    // Points ids 1 to 3 at the fakes and clears the environment variable and the preferred list,
    // so each test starts with no list at all.
    void SetUp() override {
        GPU_OverrideBackend(1, &kFake1);
        GPU_OverrideBackend(2, &kFake2);
        GPU_OverrideBackend(3, &kFake3);
        g_tried.clear();
        g_succeed_api = 0;
        unsetenv("KST_GPU_API");
        GPU_SetAPIs(nullptr, 0);
    }
    void TearDown() override {
        // Passes nullptr for the three ids SetUp overrode, then clears the variable and the list
        // again.
        for (int api = 1; api <= 3; api++) GPU_OverrideBackend(api, nullptr);
        unsetenv("KST_GPU_API");
        GPU_SetAPIs(nullptr, 0);
    }
    // Returns "ok" when a device comes back and the front end's error text otherwise; the buffer
    // starts zeroed, so a failure that writes nothing yields an empty string.
    std::string Create() {
        char error[1024] = {};
        GPUDevice* d = GPU_CreateDevice(nullptr, error, sizeof error);
        if (d) return "ok";
        return error;
    }
};

TEST(GpuNames, APIFromNameNormalisesAndUsesTheTable) {
    struct Case {
        const char* name;
        int id;
    } cases[] = {{"Direct3D 12", 2}, {"d3d12", 2}, {"DX-12", 2}, {"direct3d11", 1}, {"dx11", 1}, {"VK", 3},
                 {"Vulkan", 3},      {"WebGL", 5}, {"webgl 2", 5}, {"WEBGPU", 4},   {"auto", 0}, {"metal", -1},
                 {"", -1},           {"  ", -1}};
    // The cases expect case, spaces and dashes to be ignored, with aliases per API: "DX-12" gives
    // 2 like "Direct3D 12", "auto" gives 0, and unknown, empty or blank names give -1.
    for (const Case& c : cases) EXPECT_EQ(GPU_APIFromName(c.name), c.id) << c.name;
    EXPECT_EQ(GPU_APIFromName(nullptr), -1);
}

TEST(GpuNames, DisplayNames) {
    EXPECT_STREQ(GPU_APIName(0), "Auto");
    EXPECT_STREQ(GPU_APIName(1), "Direct3D 11");
    EXPECT_STREQ(GPU_APIName(2), "Direct3D 12");
    EXPECT_STREQ(GPU_APIName(3), "Vulkan");
    EXPECT_STREQ(GPU_APIName(4), "WebGPU");
    EXPECT_STREQ(GPU_APIName(5), "WebGL 2");
    EXPECT_STREQ(GPU_APIName(9), "?");
}

TEST_F(GpuChoice, EnvironmentListIsTriedInOrderAndNothingElse) {
    setenv("KST_GPU_API", "DX12, vk", 1);
    // Failures are joined as "<name>: <message>" with " | " between them, and id 2's empty message
    // appears as "hata".
    EXPECT_EQ(Create(), "Direct3D 12: hata | Vulkan: sebep 3");
    EXPECT_EQ(g_tried, (std::vector<int>{2, 3}));
}

TEST_F(GpuChoice, SeparatorRunsAreSkipped) {
    setenv("KST_GPU_API", ";;vulkan", 1);
    g_succeed_api = 3;
    EXPECT_EQ(Create(), "ok");
    EXPECT_EQ(g_tried, (std::vector<int>{3}));
    EXPECT_EQ(GPU_ActiveAPI(), 3);
}

TEST_F(GpuChoice, UnknownOrAutoTokensFallBackToThePreferredList) {
    int preferred[3] = {3, 7, 1};
    GPU_SetAPIs(preferred, 3);
    for (const char* env : {"metal", "auto"}) {
        g_tried.clear();
        setenv("KST_GPU_API", env, 1);
        testing::internal::CaptureStderr();
        Create();
        std::string err = testing::internal::GetCapturedStderr();
        // Id 7 has no back end and is skipped, so only 3 and 1 are tried; only the unknown name
        // "metal" draws a warning on standard error, "auto" does not.
        EXPECT_EQ(g_tried, (std::vector<int>{3, 1})) << env;
        bool unknown = env[0] == 'm';
        EXPECT_EQ(err.find("[GPU] KST_GPU_API: bilinmeyen API 'metal'\n") != std::string::npos, unknown) << err;
    }
}

TEST_F(GpuChoice, WithoutAnyListDirect3D11AloneIsTried) {
    // With neither the variable nor a preferred list set, id 1 is the only candidate.
    EXPECT_EQ(Create(), "Direct3D 11: sebep 1");
    EXPECT_EQ(g_tried, (std::vector<int>{1}));
}

TEST_F(GpuChoice, OnlyTheFirstEightTokensAreTaken) {
    setenv("KST_GPU_API", "d3d11,d3d11,d3d11,d3d11,d3d11,d3d11,d3d11,d3d11,vulkan", 1);
    Create();
    // The ninth token, vulkan, is dropped, so id 3 is never tried.
    EXPECT_EQ(g_tried, std::vector<int>(8, 1));
}

TEST_F(GpuChoice, LaterCandidateWinsAndBecomesActive) {
    int preferred[3] = {1, 2, 3};
    GPU_SetAPIs(preferred, 3);
    g_succeed_api = 3;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Create(), "ok");
    std::string out = testing::internal::GetCapturedStdout();
    // Each failure is logged on standard output, an empty message as "bilinmeyen hata", and the
    // winner is announced.
    EXPECT_NE(out.find("[GPU] Direct3D 11 kullanilamadi: sebep 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[GPU] Direct3D 12 kullanilamadi: bilinmeyen hata\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[GPU] Vulkan kullaniliyor\n"), std::string::npos) << out;
    EXPECT_EQ(GPU_ActiveAPI(), 3);
}

TEST_F(GpuChoice, JoinedFailureTextIsCutToTheCallersBuffer) {
    int preferred[2] = {1, 3};
    GPU_SetAPIs(preferred, 2);
    char small[12];
    EXPECT_EQ(GPU_CreateDevice(nullptr, small, sizeof small), nullptr);
    // The joined text "Direct3D 11: sebep 1 | Vulkan: sebep 3" is cut to 11 characters plus the
    // terminator to fit the 12-byte buffer.
    EXPECT_STREQ(small, "Direct3D 11");
}

TEST(GpuAbsentBackEnds, Direct3DEntriesExplainTheirAbsence) {
    char error[512] = {};
    // The real Direct3D entries fail here with a message naming their absence.
    EXPECT_EQ(gpu_backend_D11.CreateDevice(nullptr, error, sizeof error), nullptr);
    EXPECT_STREQ(error, "Direct3D 11 bu platformda yok");
    EXPECT_EQ(gpu_backend_D12.CreateDevice(nullptr, error, sizeof error), nullptr);
    EXPECT_STREQ(error, "Direct3D 12 bu platformda yok");
    EXPECT_STREQ(gpu_backend_VKN.name, "VKN");
}

}  // namespace
