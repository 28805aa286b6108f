// GPU interface throughput on the software Vulkan driver (run under an X
// server, e.g. xvfb-run): 10,000 quads per frame drawn as one instanced draw
// against 10,000 separate draws, and dynamic buffer map/write throughput.
// Prints the instanced-to-separate frame-rate ratio at the end.

#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gpu/gpu.h"

namespace {

// Quads drawn per frame in both draw benchmarks. The instance grid below places them 100 to a row,
// so changing this count also changes how many rows the grid has.
constexpr int kQuads = 10000;
constexpr int kSide = 256;

// vs_instanced reads each quad's offset (xy) and scale (zw) from the per-instance attribute.
// vs_single reads the same float4 from constant buffer b0, which BM_SeparateDraws rewrites before
// every draw. The pixel shader fills every quad with one constant colour.
const char* const kShader = R"(
cbuffer Draw : register(b0) { float4 quad; };
struct VSIn { float2 pos : POSITION; float4 inst : INSTANCE0; };
float4 vs_instanced(VSIn i) : SV_Position { return float4(i.pos * i.inst.zw + i.inst.xy, 0.5, 1); }
float4 vs_single(float2 pos : POSITION) : SV_Position { return float4(pos * quad.zw + quad.xy, 0.5, 1); }
float4 ps(float4 p : SV_Position) : SV_Target { return float4(1, 0.5, 0.25, 1); }
)";

struct Scene {
    SDL_Window* window = nullptr;
    GPUDevice* device = nullptr;
    GPUBuffer* quad = nullptr;
    GPUBuffer* indices = nullptr;
    GPUBuffer* instances = nullptr;
    GPUPipeline* instanced = nullptr;
    GPUPipeline* single = nullptr;
    std::vector<float> instance_data;
};

Scene g_scene;

// Returns true at once when a device already exists, so every benchmark can call it. If device
// creation fails, device stays null and the next call tries again.
bool SetUpScene() {
    if (g_scene.device) return true;
    // The last argument 0 keeps any SDL_VIDEODRIVER the caller has already set.
    setenv("SDL_VIDEODRIVER", "x11", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    g_scene.window = SDL_CreateWindow("bench", 0, 0, kSide, kSide, 0);
    int vulkan = GPU_API_VULKAN;
    GPU_SetAPIs(&vulkan, 1);
    char error[512] = {};
    // A failed window leaves the device null, so it takes the same error path as a failed device.
    g_scene.device = g_scene.window ? GPU_CreateDevice(g_scene.window, error, sizeof error) : nullptr;
    if (!g_scene.device) {
        fprintf(stderr, "no device: %s\n", error);
        return false;
    }
    GPUDevice* d = g_scene.device;
    // Indices 0,1,2 and 0,2,3 form two triangles that share the diagonal from vertex 0 to vertex 2
    // and together cover the square.
    const float quad[8] = {-1, 1, 1, 1, 1, -1, -1, -1};
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    // The last argument is 0 for the two buffers filled only here and 1 for the buffers that are
    // mapped and rewritten while the benchmarks run.
    g_scene.quad = GPU_CreateBuffer(d, GPU_BUFFER_VERTEX, sizeof quad, quad, 0);
    g_scene.indices = GPU_CreateBuffer(d, GPU_BUFFER_INDEX16, sizeof idx, idx, 0);
    g_scene.instance_data.resize((size_t)kQuads * 4);
    for (int i = 0; i < kQuads; i++) {
        float* q = &g_scene.instance_data[(size_t)i * 4];
        // Quad i sits at column i % 100 and row i / 100, 0.02 apart. Column 0 gives x = -0.99 and
        // column 99 gives 1.98 - 0.99 = 0.99. A scale of 0.008 makes each quad 0.016 wide, which
        // leaves a 0.004 gap between neighbours.
        q[0] = (float)(i % 100) / 50.0f - 0.99f;
        q[1] = (float)(i / 100) / 50.0f - 0.99f;
        q[2] = q[3] = 0.008f;
    }
    // Sized in bytes: 40,000 floats times 4 gives 160,000. It has no initial data;
    // BM_InstancedQuads fills it every frame.
    g_scene.instances = GPU_CreateBuffer(d, GPU_BUFFER_VERTEX, (int64_t)g_scene.instance_data.size() * 4, nullptr, 1);
    // The last field is 1 only for INSTANCE, which matches the instance buffer bound at slot 1.
    // The strides are 8 bytes for a float2 and 16 for a float4.
    GPUVertexAttribute attrs[2] = {{"POSITION", 0, GPU_FORMAT_FLOAT2, 0, 0}, {"INSTANCE", 0, GPU_FORMAT_FLOAT4, 0, 1}};
    GPUPipelineDesc desc = {};
    desc.source = kShader;
    desc.vertex_entry = "vs_instanced";
    desc.pixel_entry = "ps";
    desc.attributes = attrs;
    desc.attribute_count = 2;
    desc.stride0 = 8;
    desc.stride1 = 16;
    g_scene.instanced = GPU_CreatePipeline(d, &desc, error, sizeof error);
    // Reuses the same description with only POSITION, since vs_single gets its quad from the
    // constant buffer instead.
    desc.vertex_entry = "vs_single";
    desc.attribute_count = 1;
    g_scene.single = GPU_CreatePipeline(d, &desc, error, sizeof error);
    return g_scene.instanced && g_scene.single;
}

// Opens a pass on the current back buffer and clears it. EndFrame closes the pass and presents, so
// the two must always be called as a pair.
void BeginFrame(GPURenderTarget* bb) {
    GPU_WaitFrame(g_scene.device);
    *bb = GPU_BackBuffer(g_scene.device);
    GPU_BeginPass(g_scene.device, bb);
    const float clear[4] = {0, 0, 0, 1};
    GPU_Clear(g_scene.device, clear, 1);
}

void EndFrame() {
    GPU_EndPass(g_scene.device);
    GPU_Present(g_scene.device, 0);
}

// Frame rates from the last call of each draw benchmark, used for the ratio in main. A zero means
// that benchmark did not run or was skipped.
double g_instanced_fps = 0, g_separate_fps = 0;

void BM_InstancedQuads(benchmark::State& state) {
    if (!SetUpScene()) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    GPUDevice* d = g_scene.device;
    uint64_t start = SDL_GetPerformanceCounter();
    for (auto _ : state) {
        GPURenderTarget bb;
        BeginFrame(&bb);
        void* p = GPU_MapBuffer(d, g_scene.instances);
        memcpy(p, g_scene.instance_data.data(), g_scene.instance_data.size() * 4);
        GPU_UnmapBuffer(d, g_scene.instances);
        GPU_SetPipeline(d, g_scene.instanced);
        GPU_SetVertexBuffer(d, 0, g_scene.quad, 0);
        GPU_SetVertexBuffer(d, 1, g_scene.instances, 0);
        GPU_SetIndexBuffer(d, g_scene.indices);
        GPU_DrawIndexed(d, 6, kQuads);
        EndFrame();
    }
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    double seconds = (double)(SDL_GetPerformanceCounter() - start) / (double)SDL_GetPerformanceFrequency();
    // The library calls the benchmark function more than once, and each call overwrites this
    // value, so it comes from the final, measured run.
    g_instanced_fps = (double)state.iterations() / seconds;
}

void BM_SeparateDraws(benchmark::State& state) {
    if (!SetUpScene()) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    GPUDevice* d = g_scene.device;
    GPUBuffer* ub = GPU_CreateBuffer(d, GPU_BUFFER_UNIFORM, 16, nullptr, 1);
    uint64_t start = SDL_GetPerformanceCounter();
    for (auto _ : state) {
        GPURenderTarget bb;
        BeginFrame(&bb);
        GPU_SetPipeline(d, g_scene.single);
        GPU_SetVertexBuffer(d, 0, g_scene.quad, 0);
        GPU_SetIndexBuffer(d, g_scene.indices);
        GPU_SetUniformBuffer(d, 0, ub);
        // Each frame does 10,000 rounds of map, 16-byte copy, unmap and single-instance draw. The
        // instanced case does one upload and one draw instead.
        for (int i = 0; i < kQuads; i++) {
            float* q = (float*)GPU_MapBuffer(d, ub);
            memcpy(q, &g_scene.instance_data[(size_t)i * 4], 16);
            GPU_UnmapBuffer(d, ub);
            GPU_DrawIndexed(d, 6, 1);
        }
        EndFrame();
    }
    GPU_DestroyBuffer(ub);
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    double seconds = (double)(SDL_GetPerformanceCounter() - start) / (double)SDL_GetPerformanceFrequency();
    g_separate_fps = (double)state.iterations() / seconds;
}

void BM_MapWrite(benchmark::State& state) {
    if (!SetUpScene()) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    GPUDevice* d = g_scene.device;
    // Bytes per write: 4 KiB, 256 KiB or 4 MiB, set by the registrations below.
    int64_t size = state.range(0);
    GPUBuffer* b = GPU_CreateBuffer(d, GPU_BUFFER_VERTEX, size, nullptr, 1);
    std::vector<uint8_t> src((size_t)size, 7);
    int n = 0;
    for (auto _ : state) {
        void* p = GPU_MapBuffer(d, b);
        memcpy(p, src.data(), (size_t)size);
        GPU_UnmapBuffer(d, b);
        // Let retired chunks come back as a frame would.
        if (++n % 64 == 0) {
            GPURenderTarget bb;
            BeginFrame(&bb);
            EndFrame();
        }
    }
    GPU_DestroyBuffer(b);
    // Counts only the bytes copied, not the frames run every 64th write.
    state.SetBytesProcessed(state.iterations() * size);
}

BENCHMARK(BM_InstancedQuads)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_SeparateDraws)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_MapWrite)->Arg(4096)->Arg(256 << 10)->Arg(4 << 20)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (g_instanced_fps > 0 && g_separate_fps > 0)
        printf("10000 quads per frame: instanced %.1f FPS, separate draws %.1f FPS, ratio %.1fx\n", g_instanced_fps,
               g_separate_fps, g_instanced_fps / g_separate_fps);
    // Releases resources only if setup got as far as a device. Pipelines and buffers are destroyed
    // before the device that made them, and the window last.
    if (g_scene.device) {
        GPU_DestroyPipeline(g_scene.instanced);
        GPU_DestroyPipeline(g_scene.single);
        GPU_DestroyBuffer(g_scene.quad);
        GPU_DestroyBuffer(g_scene.indices);
        GPU_DestroyBuffer(g_scene.instances);
        GPU_DestroyDevice(g_scene.device);
        SDL_DestroyWindow(g_scene.window);
    }
    benchmark::Shutdown();
    return 0;
}
