#pragma once
// A GPU back end for tests that draws nothing and remembers everything:
// buffers live in memory (each map of a dynamic buffer starts a new version,
// like a renaming back end), pipelines keep their description, and every
// binding, clear and draw is logged with what was bound when it ran.
//
// Install it over every API id with RecordingGPU_Install(); GPU_CreateDevice
// then lands on it. Link the suite with kst_test_recording_gpu.

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/gpu.h"

struct RecordedBuffer {
    int type;
    int dynamic;
    int64_t size;
    int maps;                                   // times mapped
    std::vector<std::vector<uint8_t>> versions; // versions[0] the creation bytes; a map adds one
    int destroyed;
};

struct RecordedTexture {
    int width;
    int height;
    int kind;         // RECORDED_TEXTURE_*
    int format;       // render textures: GPU_RENDER_FORMAT_*
    int depth;        // render textures with a depth-stencil
    int updates;      // GPU_UpdateTexture / GPU_ReplaceTexture calls
    int destroyed;
};

enum { RECORDED_TEXTURE_PLAIN = 0, RECORDED_TEXTURE_DYNAMIC = 1, RECORDED_TEXTURE_RENDER = 2 };

struct RecordedPipeline {
    GPUPipelineDesc desc;  // its strings and attributes point into the fields below
    std::string source;
    std::string vertex_entry;
    std::string pixel_entry;
    std::vector<GPUVertexAttribute> attributes;
    std::vector<std::string> semantic_names;
    int destroyed;
};

enum RecordedOp {
    REC_BEGIN_PASS,
    REC_END_PASS,
    REC_VIEWPORT,
    REC_CLEAR,
    REC_SET_PIPELINE,
    REC_STENCIL_REF,
    REC_VERTEX_BUFFER,
    REC_INDEX_BUFFER,
    REC_UNIFORM_BUFFER,
    REC_TEXTURE,
    REC_TEXTURE_WRAP,
    REC_DEPTH_TEXTURE,
    REC_TARGET_TEXTURE,
    REC_DRAW_INDEXED,
    REC_DRAW,
    REC_MAP,
    REC_UPDATE_TEXTURE,
};

// What the draw calls saw bound. Buffer slots hold the buffer and the version
// current at the draw, so a test reads the exact bytes a draw used.
struct RecordedBinding {
    GPUBuffer* buffer;
    int version;
    uint32_t offset;
};

struct RecordedState {
    GPUPipeline* pipeline;
    uint32_t stencil_ref;
    RecordedBinding vertex[2];
    RecordedBinding index;
    RecordedBinding uniform[8];
    GPUTexture* texture[16];      // GPU_SetTexture / GPU_SetTextureWrap / GPU_SetDepthTexture
    int texture_wrap[16];
    float viewport[4];
};

struct RecordedCall {
    RecordedOp op;
    int slot;                  // slot of bindings; -1 otherwise
    void* object;              // pipeline, buffer or texture named by the call
    int64_t a;                 // draw: index or vertex count; stencil ref; clear: depth_stencil flag
    int64_t b;                 // draw: instance count; vertex buffer offset
    float values[4];           // clear colour or viewport
    int has_color;             // clear: a colour was given
    GPURenderTarget target;    // begin pass / target texture
    RecordedState state;       // draws: the bindings at the draw
};

struct RecordingGPU {
    std::vector<RecordedCall> calls;
    int in_pass;
    RecordedState state;
    int64_t largest_buffer;    // largest size ever asked of CreateBuffer
    int64_t buffer_bytes_live; // bytes held by buffers not yet destroyed
    // A pipeline whose vertex or pixel entry equals one of these fails with
    // "recorded failure: <entry>" (empty: none fail).
    std::vector<std::string> failing_entries;
    // CreateBuffer fails above this many bytes (0: the 2^31 - 1 of real devices).
    int64_t buffer_limit;
    // These calls of CreateRenderTextureFormat (1-based, counted in
    // render_textures_asked since the recorder was installed) fail.
    std::vector<int> failing_render_textures;
    int render_textures_asked;
    // Set: a map rewrites a buffer's newest bytes instead of adding a version
    // (benchmarks that map thousands of times).
    int no_history;
};

// Puts the recorder under API ids 1..3 and clears its log and objects.
void RecordingGPU_Install();
// Restores the built-in back ends. Objects still alive are freed.
void RecordingGPU_Remove();
// The recorder's state (log, failure hooks).
RecordingGPU& RecordingGPU_State();
// A device of the recorder, made through GPU_CreateDevice.
GPUDevice* RecordingGPU_CreateDevice();
// Clears the call log only (objects stay).
void RecordingGPU_ClearLog();

// Records of objects the recorder made; null for a foreign handle.
RecordedBuffer* RecordingGPU_Buffer(GPUBuffer* buffer);
RecordedTexture* RecordingGPU_Texture(GPUTexture* texture);
RecordedPipeline* RecordingGPU_Pipeline(GPUPipeline* pipeline);
// The bytes a binding saw (empty when the buffer is unknown).
const std::vector<uint8_t>& RecordingGPU_Bytes(const RecordedBinding& binding);

// The draw calls of the log (GPU_DrawIndexed and GPU_Draw), in order.
std::vector<const RecordedCall*> RecordingGPU_Draws();
// Count of calls of one kind.
int RecordingGPU_Count(RecordedOp op);
// One line per call, for failure messages ("SetPipeline PSNormal", "DrawIndexed 6x2", ...).
std::string RecordingGPU_LogText();
