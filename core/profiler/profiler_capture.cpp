// Profiler capture files ("KSTPROF", version 2), little-endian:
//   magic "KSTPROF\0", u32 version, u64 counter frequency,
//   u32 marker count, markers (u8 category, u16 length, name bytes),
//   u32 frame count, frames (u64 number, begin, end, 88-byte counters,
//   u32 threads, per thread: u64 busy ticks, u32 samples, samples of
//   i32 marker, i32 depth, u64 begin, u64 end).
// Only development builds write or read them.

#include "core/profiler/profiler.h"

#ifndef KST_DEVELOPMENT_BUILD

// Without KST_DEVELOPMENT_BUILD neither call opens a file; both report failure with 0.
int Profiler_SaveCapture(App*, const char*) { return 0; }
int Profiler_LoadCapture(App*, const char*) { return 0; }

#else

#include <SDL2/SDL.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/profiler/profiler_state.h"

namespace {

// Eight bytes including the terminating zero; loading compares all eight with memcmp.
const char kMagic[8] = {'K', 'S', 'T', 'P', 'R', 'O', 'F', 0};
const uint32_t kVersion = 2;
// Upper bounds on counts read from a file, checked before anything is sized from them.
const uint32_t kMaxMarkers = 999999;
const uint32_t kMaxFrames = 999999;

// Little-endian byte streams over SDL's file streams.
struct Writer {
    SDL_RWops* file;
    // Sticky: after the first failed write every later write is skipped, so the caller checks ok
    // once at the end.
    bool ok;
    void Bytes(const void* data, size_t size) {
        if (ok && size && SDL_RWwrite(file, data, 1, size) != size) ok = false;
    }
    void U8(uint8_t v) { Bytes(&v, 1); }
    void U16(uint16_t v) { ok = ok && SDL_WriteLE16(file, v) == 1; }
    void U32(uint32_t v) { ok = ok && SDL_WriteLE32(file, v) == 1; }
    void U64(uint64_t v) { ok = ok && SDL_WriteLE64(file, v) == 1; }
    void I32(int32_t v) { U32((uint32_t)v); }
    // The float's bit pattern goes out as a little-endian u32, so it reads back bit for bit.
    void F32(float v) {
        uint32_t bits;
        memcpy(&bits, &v, 4);
        U32(bits);
    }
};

// Mirror of Writer: bytes are assembled explicitly in little-endian order, and after a failed read
// ok stays false and every later value comes out 0 from the zeroed buffers.
struct Reader {
    SDL_RWops* file;
    bool ok;
    void Bytes(void* data, size_t size) {
        if (ok && size && SDL_RWread(file, data, 1, size) != size) ok = false;
    }
    uint8_t U8() {
        uint8_t v = 0;
        Bytes(&v, 1);
        return v;
    }
    uint16_t U16() {
        uint8_t b[2] = {0, 0};
        Bytes(b, 2);
        return (uint16_t)(b[0] | (b[1] << 8));
    }
    uint32_t U32() {
        uint8_t b[4] = {0, 0, 0, 0};
        Bytes(b, 4);
        return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
    }
    // Low word first; the bytes 01 00 00 00 02 00 00 00 give 0x0000000200000001.
    uint64_t U64() {
        uint64_t lo = U32();
        uint64_t hi = U32();
        return lo | (hi << 32);
    }
    int32_t I32() { return (int32_t)U32(); }
    float F32() {
        uint32_t bits = U32();
        float v;
        memcpy(&v, &bits, 4);
        return v;
    }
};

// Field by field in struct order, so the file layout never depends on padding: five i32 (20), five
// physics i32 (40), four u64 (72), then four 4-byte values make 88.
void WriteCounters(Writer& w, const ProfilerCounters& c) {
    w.I32(c.draw_calls);
    w.I32(c.triangles);
    w.I32(c.instances);
    w.I32(c.entities);
    w.I32(c.components);
    for (int32_t v : c.physics) w.I32(v);
    w.U64(c.texture_bytes);
    w.U64(c.mesh_bytes);
    w.U64(c.audio_bytes);
    w.U64(c.private_bytes);
    w.F32(c.gpu_ms);
    w.F32(c.input_latency_ms);
    w.I32(c.presses);
    w.F32(c.time_scale);
}

// Version 2: the 88-byte block. Version 1: 80 bytes, counters up to the GPU
// time and 4 ignored bytes.
void ReadCounters(Reader& r, uint32_t version, ProfilerCounters* c) {
    c->draw_calls = r.I32();
    c->triangles = r.I32();
    c->instances = r.I32();
    c->entities = r.I32();
    c->components = r.I32();
    for (int32_t& v : c->physics) v = r.I32();
    c->texture_bytes = r.U64();
    c->mesh_bytes = r.U64();
    c->audio_bytes = r.U64();
    c->private_bytes = r.U64();
    c->gpu_ms = r.F32();
    if (version >= 2) {
        c->input_latency_ms = r.F32();
        c->presses = r.I32();
        c->time_scale = r.F32();
    } else {
        // The version 1 block stops after the GPU time (72 + 4) plus 4 skipped bytes, making 80;
        // the newer counters get their "none" or neutral values.
        r.U32();
        c->input_latency_ms = -1.0f;
        c->presses = 0;
        c->time_scale = 1.0f;
    }
}

// Converts ticks from the file's counter frequency to this machine's, truncating: a file at
// 1,000,000 Hz read here at 10,000,000 Hz gives scale 10, so 500 ticks become 5000.
uint64_t Rescale(uint64_t ticks, double scale) { return (uint64_t)((double)ticks * scale); }

}  // namespace

// Markers go out in id order, so a sample's marker id is its row in the file's table; frames go
// out oldest first through Profiler_FrameAt. Returns 1 only when every write and the close
// succeeded.
int Profiler_SaveCapture(App* app, const char* path) {
    Profiler* p = Profiler_State(app);
    if (!p || !path) return 0;
    SDL_RWops* file = SDL_RWFromFile(path, "wb");
    if (!file) return 0;
    Writer w = {file, true};
    w.Bytes(kMagic, sizeof kMagic);
    w.U32(kVersion);
    w.U64(SDL_GetPerformanceFrequency());
    w.U32((uint32_t)p->marker_count);
    for (int i = 0; i < p->marker_count; ++i) {
        const ProfilerMarkerEntry& m = p->markers[i];
        // Bounded by the name array, so a name without a terminator still writes at most 96 bytes
        // and its length fits the u16.
        const size_t length = strnlen(m.name, sizeof m.name);
        w.U8(m.category);
        w.U16((uint16_t)length);
        w.Bytes(m.name, length);
    }
    w.U32((uint32_t)p->count);
    // Stops at the first failed write; later writes would be skipped anyway.
    for (int i = 0; i < p->count && w.ok; ++i) {
        const ProfilerFrame* f = Profiler_FrameAt(p, i);
        w.U64(f->number);
        w.U64(f->begin);
        w.U64(f->end);
        WriteCounters(w, f->counters);
        w.U32((uint32_t)f->thread_count);
        for (int t = 0; t < f->thread_count; ++t) {
            const ProfilerThread& thread = f->threads[t];
            w.U64(thread.busy_ticks);
            w.U32((uint32_t)thread.sample_count);
            for (int s = 0; s < thread.sample_count; ++s) {
                const ProfilerSample& sample = thread.samples[s];
                w.I32(sample.marker);
                w.I32(sample.depth);
                w.U64(sample.begin);
                w.U64(sample.end);
            }
        }
    }
    // Closing can still fail while flushing buffered data, so its result counts too.
    if (SDL_RWclose(file) != 0) w.ok = false;
    return w.ok ? 1 : 0;
}

namespace {

// A capture read whole before the profiler is touched: its frames (sample
// markers still in file numbering) and marker names.
struct LoadedCapture {
    // A Profiler used only as the owner of the frame array; the destructor frees whatever
    // ReadCapture allocated, so any early false return releases it.
    Profiler frames{};  // only frames and capacity are used
    std::vector<uint8_t> categories;
    std::vector<std::string> names;
    ~LoadedCapture() { Profiler_FreeFrames(&frames); }
};

// Reads and checks the whole file; false leaves nothing behind but `out`,
// which frees itself.
bool ReadCapture(SDL_RWops* file, LoadedCapture* out) {
    Reader r = {file, true};
    // SDL_RWsize gives a negative size when unknown, which skips the frame count check against the
    // bytes left.
    const int64_t file_size = SDL_RWsize(file);
    char magic[8];
    r.Bytes(magic, sizeof magic);
    const uint32_t version = r.U32();
    const uint64_t frequency = r.U64();
    const uint32_t marker_count = r.U32();
    if (!r.ok || memcmp(magic, kMagic, sizeof kMagic) != 0 || (version != 1 && version != 2) ||
        marker_count > kMaxMarkers)
        return false;
    out->categories.resize(marker_count);
    out->names.resize(marker_count);
    for (uint32_t i = 0; i < marker_count; ++i) {
        out->categories[i] = r.U8();
        const uint16_t length = r.U16();
        // Lengths over 511 are refused so the name and its terminator fit raw.
        if (!r.ok || length > 511) return false;
        char raw[512];
        r.Bytes(raw, length);
        if (!r.ok) return false;
        raw[length] = 0;
        // Stops at an embedded zero and keeps at most 95 characters, the room in a marker entry.
        out->names[i].assign(raw, strnlen(raw, PROFILER_MARKER_NAME_SIZE - 1));
    }
    const uint32_t frame_count = r.U32();
    // Every frame takes at least its fixed part: a count the rest of the file
    // cannot hold is refused before anything is allocated for it.
    const int64_t frame_bytes = 3 * 8 + (version >= 2 ? 88 : 80) + 4;
    const int64_t left = file_size - SDL_RWtell(file);
    // A zero frame count is refused as well, since loading reads the first frame's thread count.
    // In version 2 a frame's fixed part is 24 + 88 + 4 = 116 bytes, so 10 frames need at least
    // 1160 bytes left.
    if (!r.ok || frame_count < 1 || frame_count > kMaxFrames || (file_size >= 0 && frame_count * frame_bytes > left))
        return false;

    Profiler& p = out->frames;
    // Zeroed, so frames not reached yet hold null thread pointers and zero counts when the
    // destructor frees them.
    p.frames = (ProfilerFrame*)SDL_calloc(frame_count, sizeof(ProfilerFrame));
    if (!p.frames) return false;
    p.capacity = (int32_t)frame_count;
    // A stored frequency of 0 keeps ticks unscaled.
    const double scale = frequency ? (double)SDL_GetPerformanceFrequency() / (double)frequency : 1.0;
    uint64_t first_begin = 0;
    for (uint32_t i = 0; i < frame_count; ++i) {
        ProfilerFrame& f = p.frames[i];
        f.number = r.U64();
        const uint64_t file_begin = r.U64();
        const uint64_t file_end = r.U64();
        ReadCounters(r, version, &f.counters);
        const uint32_t threads = r.U32();
        if (!r.ok || threads > PROFILER_MAX_THREADS) return false;
        if (i == 0) first_begin = file_begin;
        // Frame times are rebased so the first frame begins at 0; a frame beginning before the
        // first one clamps to 0.
        f.begin = Rescale(file_begin >= first_begin ? file_begin - first_begin : 0, scale);
        // Sample times are taken relative to their frame's begin in the file, rescaled and added
        // to the rebased begin: with scale 1, first begin 1000 and frame begin 1500, a sample at
        // 1600 becomes 500 + 100 = 600.
        auto rebase = [&](uint64_t t) { return f.begin + Rescale(t >= file_begin ? t - file_begin : 0, scale); };
        f.end = rebase(file_end);
        if (threads) {
            f.threads = (ProfilerThread*)SDL_calloc(threads, sizeof(ProfilerThread));
            if (!f.threads) return false;
            f.thread_count = (int32_t)threads;
        }
        for (uint32_t t = 0; t < threads; ++t) {
            ProfilerThread& thread = f.threads[t];
            thread.busy_ticks = Rescale(r.U64(), scale);
            const uint32_t samples = r.U32();
            if (!r.ok || samples > PROFILER_MAX_SAMPLES) return false;
            if (samples) {
                thread.samples = (ProfilerSample*)SDL_calloc(samples, sizeof(ProfilerSample));
                if (!thread.samples) return false;
                thread.capacity = (int32_t)samples;
            }
            for (uint32_t s = 0; s < samples; ++s) {
                ProfilerSample& sample = thread.samples[s];
                const int32_t marker = r.I32();
                // File ids are stored plus one so 0 keeps meaning none; an id outside the file's
                // marker table becomes 0. Loading maps them to own ids afterwards.
                sample.marker = marker >= 0 && (uint32_t)marker < marker_count ? marker + 1 : 0;  // 0: none
                sample.depth = r.I32();
                sample.begin = rebase(r.U64());
                sample.end = rebase(r.U64());
            }
            thread.sample_count = (int32_t)samples;
            if (!r.ok) return false;
        }
    }
    return true;
}

}  // namespace

// On success the loaded frames replace the ring and recording is switched off; on any failure the
// profiler is unchanged and 0 is returned.
int Profiler_LoadCapture(App* app, const char* path) {
    Profiler* p = Profiler_State(app);
    if (!p || !path) return 0;
    SDL_RWops* file = SDL_RWFromFile(path, "rb");
    if (!file) return 0;
    // The whole file is read and checked first: a refused capture leaves the
    // profiler's markers and frames as they were.
    LoadedCapture capture;
    const bool ok = ReadCapture(file, &capture);
    SDL_RWclose(file);
    if (!ok) return 0;

    // File marker ids to own ids.
    const size_t marker_count = capture.names.size();
    std::vector<int32_t> map(marker_count, 0);
    for (size_t i = 0; i < marker_count; ++i) {
        const char* name = capture.names[i].c_str();
        // A built-in row whose name matches at the same index keeps its id; every other name goes
        // through Profiler_Marker with the file's category.
        if (i < PROFILER_BUILTIN_MARKER_COUNT && (int)i < p->marker_count && strcmp(p->markers[i].name, name) == 0)
            map[i] = (int32_t)i;
        else
            map[i] = Profiler_Marker(app, name, capture.categories[i]);
    }
    Profiler& loaded = capture.frames;
    for (int32_t i = 0; i < loaded.capacity; ++i) {
        ProfilerFrame& f = loaded.frames[i];
        for (int32_t t = 0; t < f.thread_count; ++t)
            for (int32_t s = 0; s < f.threads[t].sample_count; ++s) {
                ProfilerSample& sample = f.threads[t].samples[s];
                // Undoes the plus-one offset from reading before mapping.
                sample.marker = sample.marker > 0 ? map[(size_t)sample.marker - 1] : 0;
            }
    }

    // Recording stops before the ring it writes into is replaced.
    Profiler_SetEnabled(app, 0);
    // Ownership of the loaded array moves to the profiler; clearing it in the capture stops the
    // destructor from freeing it.
    Profiler_FreeFrames(p);
    p->frames = loaded.frames;
    p->capacity = loaded.capacity;
    loaded.frames = nullptr;
    loaded.capacity = 0;
    // Every loaded frame counts as recorded and no frame is left open.
    p->count = p->capacity;
    p->index = 0;
    p->frame_open = 0;
    // The first frame exists because a zero frame count is refused.
    p->threads_per_frame = p->frames[0].thread_count;
    p->loaded = 1;
    return 1;
}

#endif
