// The recording GPU back end: every object is a heap record whose address is
// its handle; the log keeps one entry per state change or draw.

#include "tests/common/recording_gpu.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "gpu/gpu_backend.h"

namespace {

// Used as the byte limit of CreateBuffer whenever g_rec.buffer_limit is zero or negative.
constexpr int64_t kDeviceBufferLimit = 2147483647;  // what real devices accept in one buffer

// Owns every record the recorder makes. Each record's own address is the handle given out, so a
// lookup is a map find on the handle, and erasing an entry frees the record.
struct Objects {
    std::unordered_map<void*, std::unique_ptr<RecordedBuffer>> buffers;
    std::unordered_map<void*, std::unique_ptr<RecordedTexture>> textures;
    std::unordered_map<void*, std::unique_ptr<RecordedPipeline>> pipelines;
};

// The one recorder state: the log, the current bindings and the test hooks. It is reset as a whole
// by RecordingGPU_Remove.
RecordingGPU g_rec;
Objects g_objects;
// Only its address matters: it is the device handle, and its value is never read.
int g_device_token;
GPURenderTarget g_back_buffer;
// Lives outside g_objects, so RecordingGPU_Texture checks for it by address, and DestroyTexture or
// Remove never free it.
RecordedTexture g_back_buffer_texture;

// Writes nothing when there is no buffer or the size is not positive; snprintf truncates long
// texts to size - 1 characters.
void SetError(char* error, int size, const char* text) {
    if (error && size > 0) snprintf(error, (size_t)size, "%s", text);
}

// Copies the whole current state into the entry, so later bindings never change what an earlier
// entry shows.
void Log(RecordedCall call) {
    call.state = g_rec.state;
    g_rec.calls.push_back(call);
}

// The zero-initialised call leaves a, b, values, has_color and target at zero unless the caller
// sets them.
RecordedCall Call(RecordedOp op, int slot = -1, void* object = nullptr) {
    RecordedCall c = {};
    c.op = op;
    c.slot = slot;
    c.object = object;
    return c;
}

// Index of the newest version, or -1 for a null or unknown handle. For example, a buffer created
// and then mapped twice has 3 versions, giving 2.
int CurrentVersion(GPUBuffer* buffer) {
    RecordedBuffer* b = RecordingGPU_Buffer(buffer);
    return b ? (int)b->versions.size() - 1 : -1;
}

// ------------------------------------------------------------ device

GPUDevice* CreateDevice(SDL_Window*, char*, int) {
    // Every device creation resets the back buffer. Colour and depth are the same texture record,
    // at a size of 1280 x 720 until ResizeBackBuffer.
    g_back_buffer = {};
    g_back_buffer_texture = {1280, 720, RECORDED_TEXTURE_RENDER, GPU_RENDER_FORMAT_RGBA8, 1, 0, 0};
    g_back_buffer.color = &g_back_buffer_texture;
    g_back_buffer.depth = &g_back_buffer_texture;
    g_back_buffer.width = 1280;
    g_back_buffer.height = 720;
    return reinterpret_cast<GPUDevice*>(&g_device_token);
}
uint64_t WindowFlags() { return 0; }
void DestroyDevice(GPUDevice*) {}
// Keeps the target and its texture record the same size, so TextureSize and RenderTextureTarget on
// the back buffer agree with BackBuffer.
void ResizeBackBuffer(GPUDevice*, int w, int h) {
    g_back_buffer.width = w;
    g_back_buffer.height = h;
    g_back_buffer_texture.width = w;
    g_back_buffer_texture.height = h;
}
GPURenderTarget BackBuffer(GPUDevice*) { return g_back_buffer; }

// ------------------------------------------------------------ buffers

GPUBuffer* CreateBuffer(GPUDevice* d, int type, int64_t size, const void* data, int dynamic) {
    // Counted before any check, so a rejected oversized request still shows up in largest_buffer.
    if (size > g_rec.largest_buffer) g_rec.largest_buffer = size;
    int64_t limit = g_rec.buffer_limit > 0 ? g_rec.buffer_limit : kDeviceBufferLimit;
    if (!d || size <= 0 || size > limit) return nullptr;
    // A static buffer must come with its bytes; a dynamic one may start empty.
    if (!data && !dynamic) return nullptr;
    auto b = std::make_unique<RecordedBuffer>();
    b->type = type;
    b->dynamic = dynamic;
    b->size = size;
    // Version 0 is zero-filled, so a dynamic buffer created without data reads as zeros until
    // mapped.
    b->versions.emplace_back((size_t)size, 0);
    if (data) memcpy(b->versions[0].data(), data, (size_t)size);
    void* key = b.get();
    // DestroyBuffer subtracts the same size, so buffer_bytes_live returns to its earlier value
    // once every buffer is destroyed.
    g_rec.buffer_bytes_live += size;
    g_objects.buffers[key] = std::move(b);
    return static_cast<GPUBuffer*>(key);
}
void DestroyBuffer(GPUBuffer* buffer) {
    auto it = g_objects.buffers.find(buffer);
    // Unknown or already destroyed handles are ignored, so nothing is subtracted twice.
    if (it == g_objects.buffers.end()) return;
    g_rec.buffer_bytes_live -= it->second->size;
    g_objects.buffers.erase(it);
}
int64_t BufferSize(GPUBuffer* buffer) {
    RecordedBuffer* b = RecordingGPU_Buffer(buffer);
    return b ? b->size : 0;
}
// A fresh buffer has 1 version, so the first map pushes a copy and logs a = 1. With no_history
// set, no copy is made and every map returns and logs the same newest version.
void* MapBuffer(GPUDevice* d, GPUBuffer* buffer) {
    RecordedBuffer* b = RecordingGPU_Buffer(buffer);
    if (!d || !b || !b->dynamic) return nullptr;
    // A new version: draws logged before keep seeing the old bytes.
    if (!g_rec.no_history) b->versions.push_back(b->versions.back());
    b->maps++;
    RecordedCall c = Call(REC_MAP, -1, buffer);
    c.a = (int64_t)b->versions.size() - 1;
    Log(c);
    return b->versions.back().data();
}
// Nothing to do: writes went straight into the newest version that MapBuffer returned.
void UnmapBuffer(GPUDevice*, GPUBuffer*) {}

// ------------------------------------------------------------ textures

GPUTexture* NewTexture(int w, int h, int kind, int format, int depth) {
    // Only the size and kind are kept; pixel data passed to the creators below is never read.
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return nullptr;
    auto t = std::make_unique<RecordedTexture>();
    *t = {w, h, kind, format, depth, 0, 0};
    void* key = t.get();
    g_objects.textures[key] = std::move(t);
    return static_cast<GPUTexture*>(key);
}
GPUTexture* CreateTexture(GPUDevice* d, int w, int h, const void*, GPUFilter) {
    return d ? NewTexture(w, h, RECORDED_TEXTURE_PLAIN, 0, 0) : nullptr;
}
GPUTexture* CreateTextureEx(GPUDevice* d, int w, int h, const void*, GPUFilter, int) {
    return d ? NewTexture(w, h, RECORDED_TEXTURE_PLAIN, 0, 0) : nullptr;
}
GPUTexture* CreateDynamicTexture(GPUDevice* d, int w, int h, int, const void*, GPUFilter) {
    return d ? NewTexture(w, h, RECORDED_TEXTURE_DYNAMIC, 0, 0) : nullptr;
}
void UpdateTexture(GPUDevice*, GPUTexture* texture, int x, int y, int w, int h, const void*, int) {
    RecordedTexture* t = RecordingGPU_Texture(texture);
    if (!t) return;
    t->updates++;
    RecordedCall c = Call(REC_UPDATE_TEXTURE, -1, texture);
    c.values[0] = (float)x;
    c.values[1] = (float)y;
    c.values[2] = (float)w;
    c.values[3] = (float)h;
    Log(c);
}
// Logged like UpdateTexture, but with the rectangle values left at zero.
int ReplaceTexture(GPUDevice*, GPUTexture* texture, const void*) {
    RecordedTexture* t = RecordingGPU_Texture(texture);
    if (!t) return 0;
    t->updates++;
    Log(Call(REC_UPDATE_TEXTURE, -1, texture));
    return 1;
}
void DestroyTexture(GPUTexture* texture) { g_objects.textures.erase(texture); }
// The handle is the record's address, so it doubles as the native object.
void* TextureNative(GPUTexture* texture) { return texture; }
GPUTexture* CreateRenderTexture(GPUDevice* d, int w, int h) {
    return d ? NewTexture(w, h, RECORDED_TEXTURE_RENDER, GPU_RENDER_FORMAT_RGBA8, 1) : nullptr;
}
GPUTexture* CreateRenderTextureEx(GPUDevice* d, int w, int h, int hdr, int depth) {
    return d ? NewTexture(w, h, RECORDED_TEXTURE_RENDER, hdr ? GPU_RENDER_FORMAT_RGBA16F : GPU_RENDER_FORMAT_RGBA8,
                          depth)
             : nullptr;
}
GPUTexture* CreateRenderTextureFormat(GPUDevice* d, int w, int h, int format) {
    // Counted before any other check, so calls with a bad format or null device also use up a
    // number. For example, failing_render_textures = {2} makes the second call return null,
    // whatever it asked for.
    int asked = ++g_rec.render_textures_asked;
    for (int failing : g_rec.failing_render_textures)
        if (failing == asked) return nullptr;
    // Accepts only formats whose values lie from GPU_RENDER_FORMAT_RGBA8 to
    // GPU_RENDER_FORMAT_RG16F inclusive. Textures made here never get a depth-stencil.
    if (format < GPU_RENDER_FORMAT_RGBA8 || format > GPU_RENDER_FORMAT_RG16F) return nullptr;
    return d ? NewTexture(w, h, RECORDED_TEXTURE_RENDER, format, 0) : nullptr;
}
GPURenderTarget RenderTextureTarget(GPUTexture* texture) {
    RecordedTexture* t = RecordingGPU_Texture(texture);
    GPURenderTarget r = {};
    // Unknown and non-render textures give a zeroed target.
    if (!t || t->kind != RECORDED_TEXTURE_RENDER) return r;
    r.color = texture;
    r.depth = t->depth ? texture : nullptr;
    r.width = t->width;
    r.height = t->height;
    r.color_view = texture;
    return r;
}
int TextureSize(GPUTexture* texture, int* w, int* h) {
    RecordedTexture* t = RecordingGPU_Texture(texture);
    if (!t) return 0;
    if (w) *w = t->width;
    if (h) *h = t->height;
    return 1;
}

// ------------------------------------------------------------ pipelines

int EntryFails(const char* entry) {
    // A null entry never matches. An empty failing_entries list lets every entry pass.
    for (const std::string& e : g_rec.failing_entries)
        if (entry && e == entry) return 1;
    return 0;
}
// Rejects attribute counts outside 0..16 before reading the attributes.
GPUPipeline* CreatePipeline(GPUDevice* d, const GPUPipelineDesc* desc, char* error, int size) {
    if (!d || !desc || !desc->source || !desc->vertex_entry || !desc->pixel_entry || desc->attribute_count > 16 ||
        desc->attribute_count < 0) {
        SetError(error, size, "invalid pipeline description");
        return nullptr;
    }
    // The vertex entry is checked first, so when both would fail, the message names the vertex
    // entry.
    for (const char* entry : {desc->vertex_entry, desc->pixel_entry}) {
        if (EntryFails(entry)) {
            std::string text = std::string("recorded failure: ") + entry;
            SetError(error, size, text.c_str());
            return nullptr;
        }
    }
    auto p = std::make_unique<RecordedPipeline>();
    p->desc = *desc;
    p->source = desc->source;
    p->vertex_entry = desc->vertex_entry;
    p->pixel_entry = desc->pixel_entry;
    p->attributes.assign(desc->attributes, desc->attributes + desc->attribute_count);
    p->semantic_names.reserve(p->attributes.size());
    // A null semantic name is stored as an empty string, so the repointed attribute gets "" rather
    // than null.
    for (GPUVertexAttribute& a : p->attributes) p->semantic_names.push_back(a.semantic_name ? a.semantic_name : "");
    // Pointers are taken only after semantic_names is complete, so no later growth of the vector
    // can move them.
    for (size_t i = 0; i < p->attributes.size(); i++) p->attributes[i].semantic_name = p->semantic_names[i].c_str();
    // The stored description points into the record's own copies, so the caller's strings and
    // attribute array may be freed once this returns.
    p->desc.source = p->source.c_str();
    p->desc.vertex_entry = p->vertex_entry.c_str();
    p->desc.pixel_entry = p->pixel_entry.c_str();
    p->desc.attributes = p->attributes.data();
    p->destroyed = 0;
    // Moving the unique_ptr into the map leaves the record where it is, so the pointers set above
    // and the handle stay valid.
    void* key = p.get();
    g_objects.pipelines[key] = std::move(p);
    return static_cast<GPUPipeline*>(key);
}
// Nothing is compiled: only missing arguments and entries listed in failing_entries fail.
int CompileCheck(GPUDevice* d, const char* source, const char* vs, const char* ps, char* error, int size) {
    if (!d || !source || !vs || !ps) {
        SetError(error, size, "no source");
        return 0;
    }
    if (EntryFails(vs) || EntryFails(ps)) {
        SetError(error, size, "recorded failure");
        return 0;
    }
    return 1;
}
void DestroyPipeline(GPUPipeline* pipeline) { g_objects.pipelines.erase(pipeline); }

// ------------------------------------------------------------ passes and draws

void BeginPass(GPUDevice* d, const GPURenderTarget* target) {
    // Calls without a device or target are dropped without a log entry, as are the guarded calls
    // below.
    if (!d || !target) return;
    g_rec.in_pass = 1;
    // The call's object is the colour texture; the full target is copied, so the entry outlives
    // the caller's struct.
    RecordedCall c = Call(REC_BEGIN_PASS, -1, target->color);
    c.target = *target;
    Log(c);
}
void SetViewport(GPUDevice* d, float x, float y, float w, float h) {
    if (!d) return;
    // State is updated before Log, so this entry's snapshot already holds the new viewport.
    g_rec.state.viewport[0] = x;
    g_rec.state.viewport[1] = y;
    g_rec.state.viewport[2] = w;
    g_rec.state.viewport[3] = h;
    RecordedCall c = Call(REC_VIEWPORT);
    memcpy(c.values, g_rec.state.viewport, sizeof c.values);
    Log(c);
}
void Clear(GPUDevice* d, const float* color, int depth_stencil) {
    if (!d) return;
    RecordedCall c = Call(REC_CLEAR);
    c.a = depth_stencil;
    c.has_color = color != nullptr;
    // Without a colour, has_color is 0 and values stay zero.
    if (color) memcpy(c.values, color, sizeof c.values);
    Log(c);
}
void SetPipeline(GPUDevice* d, GPUPipeline* p) {
    if (!d) return;
    g_rec.state.pipeline = p;
    Log(Call(REC_SET_PIPELINE, -1, p));
}
void SetStencilRef(GPUDevice* d, uint32_t reference) {
    if (!d) return;
    g_rec.state.stencil_ref = reference;
    RecordedCall c = Call(REC_STENCIL_REF);
    c.a = reference;
    Log(c);
}
void SetVertexBuffer(GPUDevice* d, int slot, GPUBuffer* b, uint32_t offset) {
    // Slots outside 0..1 are silently dropped, and nothing is logged for them.
    if (!d || slot < 0 || slot > 1) return;
    // The version here reflects the time of binding; draws refresh it to the newest.
    g_rec.state.vertex[slot] = {b, CurrentVersion(b), offset};
    RecordedCall c = Call(REC_VERTEX_BUFFER, slot, b);
    c.b = offset;
    Log(c);
}
void SetIndexBuffer(GPUDevice* d, GPUBuffer* b) {
    if (!d) return;
    g_rec.state.index = {b, CurrentVersion(b), 0};
    Log(Call(REC_INDEX_BUFFER, -1, b));
}
void SetUniformBuffer(GPUDevice* d, int slot, GPUBuffer* b) {
    // Uniform slots are 0..7 and texture slots 0..15; calls with other slots are dropped.
    if (!d || slot < 0 || slot > 7) return;
    g_rec.state.uniform[slot] = {b, CurrentVersion(b), 0};
    Log(Call(REC_UNIFORM_BUFFER, slot, b));
}
void BindTexture(GPUDevice* d, int slot, GPUTexture* t, int wrap, RecordedOp op) {
    if (!d || slot < 0 || slot > 15) return;
    g_rec.state.texture[slot] = t;
    g_rec.state.texture_wrap[slot] = wrap;
    Log(Call(op, slot, t));
}
// The three texture binders differ only in the logged op and the wrap flag kept in state.
void SetTexture(GPUDevice* d, int slot, GPUTexture* t) { BindTexture(d, slot, t, 0, REC_TEXTURE); }
void SetTextureWrap(GPUDevice* d, int slot, GPUTexture* t) { BindTexture(d, slot, t, 1, REC_TEXTURE_WRAP); }
void SetDepthTexture(GPUDevice* d, int slot, GPUTexture* t) { BindTexture(d, slot, t, 0, REC_DEPTH_TEXTURE); }
void RefreshBufferVersions() {
    // A map since the bind renames the buffer: the draw sees the newest bytes.
    RecordedState& s = g_rec.state;
    // Updates g_rec.state itself, so later entries also carry the refreshed versions. For example,
    // bind at version 0, map once, then draw: the draw's binding reads version 1.
    for (RecordedBinding& b : s.vertex) b.version = CurrentVersion(b.buffer);
    s.index.version = CurrentVersion(s.index.buffer);
    for (RecordedBinding& b : s.uniform) b.version = CurrentVersion(b.buffer);
}
void DrawIndexed(GPUDevice* d, uint32_t indices, uint32_t instances) {
    if (!d) return;
    // Must run before Log, since Log copies the state the draw entry reports.
    RefreshBufferVersions();
    // The draw's object is the pipeline current at the draw.
    RecordedCall c = Call(REC_DRAW_INDEXED, -1, g_rec.state.pipeline);
    c.a = indices;
    c.b = instances;
    Log(c);
}
void Draw(GPUDevice* d, uint32_t vertices) {
    if (!d) return;
    RefreshBufferVersions();
    RecordedCall c = Call(REC_DRAW, -1, g_rec.state.pipeline);
    c.a = vertices;
    c.b = 1;
    Log(c);
}
void SetTargetTexture(GPUDevice* d, int slot, const GPURenderTarget* target, int point) {
    if (!d) return;
    // A null target logs a null object and a zeroed target; the attachment point goes in a.
    RecordedCall c = Call(REC_TARGET_TEXTURE, slot, target ? target->color : nullptr);
    if (target) c.target = *target;
    c.a = point;
    Log(c);
}
void EndPass(GPUDevice* d) {
    if (!d) return;
    g_rec.in_pass = 0;
    Log(Call(REC_END_PASS));
}
// There are no pixels to read back, so every read reports failure.
int ReadPixels(GPUDevice*, const GPURenderTarget*, int, int, int, int, void*) { return 0; }

// Filled by position, so the order must follow GPUBackend's fields. Entry points the recorder does
// not model come from gpu_unsupported.
const GPUBackend kRecordingBackend = {
    "REC",
    CreateDevice,
    gpu_unsupported::CreateDeviceShared,
    WindowFlags,
    DestroyDevice,
    ResizeBackBuffer,
    BackBuffer,
    gpu_unsupported::Present,
    gpu_unsupported::WaitFrame,
    gpu_unsupported::TimerBegin,
    gpu_unsupported::TimerEnd,
    gpu_unsupported::TimerPoll,
    CreateBuffer,
    DestroyBuffer,
    BufferSize,
    MapBuffer,
    UnmapBuffer,
    CreateTexture,
    CreateTextureEx,
    CreateDynamicTexture,
    UpdateTexture,
    ReplaceTexture,
    DestroyTexture,
    TextureNative,
    CreateRenderTexture,
    CreateRenderTextureEx,
    CreateRenderTextureFormat,
    RenderTextureTarget,
    TextureSize,
    CreatePipeline,
    CompileCheck,
    DestroyPipeline,
    BeginPass,
    SetViewport,
    Clear,
    SetPipeline,
    SetStencilRef,
    SetVertexBuffer,
    SetIndexBuffer,
    SetUniformBuffer,
    SetTexture,
    SetTextureWrap,
    SetDepthTexture,
    DrawIndexed,
    Draw,
    SetTargetTexture,
    EndPass,
    ReadPixels,
};

const char* OpName(RecordedOp op) {
    // Indexed by the RecordedOp value, so the names must stay in the enum's order; a new op needs
    // its name added at the matching place.
    static const char* const names[] = {"BeginPass",   "EndPass",       "Viewport",     "Clear",
                                        "SetPipeline", "StencilRef",    "VertexBuffer", "IndexBuffer",
                                        "UniformBuffer", "Texture",     "TextureWrap",  "DepthTexture",
                                        "TargetTexture", "DrawIndexed", "Draw",         "Map",
                                        "UpdateTexture"};
    return names[op];
}

}  // namespace

void RecordingGPU_Install() {
    // Starts from a fresh log, empty object maps and cleared hooks.
    RecordingGPU_Remove();
    for (int api = 1; api <= 3; api++) GPU_OverrideBackend(api, &kRecordingBackend);
}

void RecordingGPU_Remove() {
    for (int api = 1; api <= 3; api++) GPU_OverrideBackend(api, nullptr);
    // Frees every record; handles still held by a test become unknown to the lookups below.
    g_objects.buffers.clear();
    g_objects.textures.clear();
    g_objects.pipelines.clear();
    // Also clears failing_entries, buffer_limit, the render-texture counter and no_history.
    g_rec = RecordingGPU{};
}

RecordingGPU& RecordingGPU_State() { return g_rec; }

GPUDevice* RecordingGPU_CreateDevice() {
    char error[256] = {};
    // The error text is discarded; a null result is the only sign of failure.
    return GPU_CreateDevice(nullptr, error, (int)sizeof error);
}

// Bindings in state, the objects and the hooks are kept, so later entries still show earlier
// bindings.
void RecordingGPU_ClearLog() { g_rec.calls.clear(); }

RecordedBuffer* RecordingGPU_Buffer(GPUBuffer* buffer) {
    auto it = g_objects.buffers.find(buffer);
    return it == g_objects.buffers.end() ? nullptr : it->second.get();
}
RecordedTexture* RecordingGPU_Texture(GPUTexture* texture) {
    // The back buffer texture is not in the map, so it is matched by address first.
    if (texture == reinterpret_cast<GPUTexture*>(&g_back_buffer_texture)) return &g_back_buffer_texture;
    auto it = g_objects.textures.find(texture);
    return it == g_objects.textures.end() ? nullptr : it->second.get();
}
RecordedPipeline* RecordingGPU_Pipeline(GPUPipeline* pipeline) {
    auto it = g_objects.pipelines.find(pipeline);
    return it == g_objects.pipelines.end() ? nullptr : it->second.get();
}

const std::vector<uint8_t>& RecordingGPU_Bytes(const RecordedBinding& binding) {
    // A static empty vector, so the returned reference stays valid for unknown buffers too.
    static const std::vector<uint8_t> kNone;
    RecordedBuffer* b = RecordingGPU_Buffer(binding.buffer);
    // An unbound slot has version -1 and yields empty bytes.
    if (!b || binding.version < 0 || binding.version >= (int)b->versions.size()) return kNone;
    return b->versions[(size_t)binding.version];
}

std::vector<const RecordedCall*> RecordingGPU_Draws() {
    std::vector<const RecordedCall*> draws;
    // The pointers point into g_rec.calls, so they last only until the log grows or is cleared.
    for (const RecordedCall& c : g_rec.calls)
        if (c.op == REC_DRAW_INDEXED || c.op == REC_DRAW) draws.push_back(&c);
    return draws;
}

int RecordingGPU_Count(RecordedOp op) {
    int n = 0;
    // Each match adds 1 through the bool-to-int conversion.
    for (const RecordedCall& c : g_rec.calls) n += c.op == op;
    return n;
}

std::string RecordingGPU_LogText() {
    std::string text;
    char line[256];
    // Each line is cut at 255 characters by snprintf.
    for (const RecordedCall& c : g_rec.calls) {
        switch (c.op) {
            case REC_SET_PIPELINE: {
                RecordedPipeline* p = RecordingGPU_Pipeline(static_cast<GPUPipeline*>(c.object));
                // A pipeline that was destroyed or was never made here prints "?" for both
                // entries.
                snprintf(line, sizeof line, "SetPipeline %s/%s", p ? p->vertex_entry.c_str() : "?",
                         p ? p->pixel_entry.c_str() : "?");
                break;
            }
            case REC_DRAW_INDEXED:
                snprintf(line, sizeof line, "DrawIndexed %lldx%lld", (long long)c.a, (long long)c.b);
                break;
            case REC_DRAW: snprintf(line, sizeof line, "Draw %lld", (long long)c.a); break;
            case REC_STENCIL_REF: snprintf(line, sizeof line, "StencilRef %lld", (long long)c.a); break;
            case REC_CLEAR:
                // A clear without colour prints "no colour " followed by zeros, since values were
                // never set.
                snprintf(line, sizeof line, "Clear %s(%g %g %g %g) ds=%lld", c.has_color ? "" : "no colour ",
                         c.values[0], c.values[1], c.values[2], c.values[3], (long long)c.a);
                break;
            case REC_VIEWPORT:
                snprintf(line, sizeof line, "Viewport %g %g %g %g", c.values[0], c.values[1], c.values[2],
                         c.values[3]);
                break;
            default:
                // All other ops print their name, their slot when it is not -1, and the raw object
                // address.
                if (c.slot >= 0) snprintf(line, sizeof line, "%s %d %p", OpName(c.op), c.slot, c.object);
                else snprintf(line, sizeof line, "%s %p", OpName(c.op), c.object);
        }
        text += line;
        text += '\n';
    }
    return text;
}
