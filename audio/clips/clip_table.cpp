// The clip table: file clips loaded once per path and reloaded when their
// file or ".meta" changes, clips made from samples, and what callers may ask
// of a clip. Rows are never reused; row 0 is the empty clip.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "assets/meta/meta.h"
#include "audio/audio_state.h"
#include "core/file/file.h"

// Keeps the clip table in AudioState. AudioClip_Load resolves a reference to a path and either
// returns the row already holding that path or appends one and fills it through Clip_Fill, which
// reads the file and its meta and passes the bytes to Clip_Decode; AudioClip_Create appends rows
// holding copied samples. Handles are row indices, and RecordOf maps them back, refusing 0 and
// anything at or past clip_count. Appends, refills and frees run under audio->mutex, and a row's
// data is replaced or freed only after Voice_ReleaseClip has detached voices from it.
// Audio_RefreshClips compares stored file and meta times to pick the rows to refill.
static const AudioClipRecord* RecordOf(AudioState* audio, AudioClip clip) {
    return audio && clip > 0 && clip < audio->clip_count ? &audio->clips[clip] : nullptr;
}

// Mutex held. Appends a zeroed row; 0 when the table cannot grow.
static AudioClip AppendRecord(AudioState* audio) {
    // Capacity doubles from 32; realloc can move the array, so pointers into clips taken before
    // this call become stale.
    if (audio->clip_count >= audio->clip_capacity) {
        int32_t capacity = audio->clip_capacity ? audio->clip_capacity * 2 : 32;
        void* grown = realloc(audio->clips, sizeof(AudioClipRecord) * size_t(capacity));
        if (!grown) return 0;
        audio->clips = static_cast<AudioClipRecord*>(grown);
        audio->clip_capacity = capacity;
    }
    // On the first append row 0 is zeroed and skipped, so a handle of 0 can mean failure.
    if (audio->clip_count == 0) {  // the empty row 0 was never made
        memset(&audio->clips[0], 0, sizeof(AudioClipRecord));
        audio->clip_count = 1;
    }
    AudioClip handle = audio->clip_count++;
    memset(&audio->clips[handle], 0, sizeof(AudioClipRecord));
    return handle;
}

static const char* AssetRoot(App* app) { return app->assets ? Asset_Root(app) : nullptr; }

// The modify time of path's ".meta"; 0 without an asset database.
static int64_t MetaTime(App* app, const char* path) {
    const char* root = AssetRoot(app);
    if (!root) return 0;
    // Stored paths are shorter than AUDIO_PATH_BYTES, so ".meta" and the terminator always fit in
    // the 8 extra bytes.
    char meta[AUDIO_PATH_BYTES + 8];
    snprintf(meta, sizeof meta, "%s.meta", path);
    return Asset_ModifyTime(root, meta);
}

// 0 when the file cannot be found, so a file that vanishes counts as changed.
static int64_t FileTime(const char* full_path) {
    KST_PathInfo info{};
    return KST_GetPathInfo(full_path, &info) ? info.modify_time : 0;
}

// Without an asset database the path is used as given.
static void FullPath(App* app, const char* path, char* out, int size) {
    const char* root = AssetRoot(app);
    if (root) Asset_FullPath(root, path, out, size);
    else snprintf(out, size_t(size), "%s", path);
}

// Frees what the record held, then reloads it. Both times are read before the file, so a change
// made during the read still differs at the next refresh.
void Clip_Fill(App* app, AudioClipRecord* record) {
    Clip_FreeData(record);
    char full[520];
    FullPath(app, record->path, full, sizeof full);
    record->file_time = FileTime(full);
    record->meta_time = MetaTime(app, record->path);
    Meta meta;
    Meta_Default(&meta);
    if (AssetRoot(app)) Meta_Read(app, record->path, &meta);
    // Meta load type 1 asks for streaming; Clip_Decode may still clear it.
    record->streamed = meta.audio_load_type == 1;
    Meta_Free(&meta);
    uint64_t length = 0;
    void* bytes = KST_LoadFile(full, &length);
    // Clip_Decode takes a malloc'ed buffer: copy out of the file layer's.
    uint8_t* copy = nullptr;
    if (bytes) {
        // An empty file still gets a 1-byte block, so it reaches Clip_Decode as non-null and fails
        // to decode there.
        copy = static_cast<uint8_t*>(malloc(length ? length : 1));
        if (copy) memcpy(copy, bytes, length);
        KST_FreeFile(bytes);
    }
    // A failed load or copy passes null, which leaves the record unloaded but still sets its
    // format.
    Clip_Decode(record, copy, int64_t(length));
}

// Every reference that resolves to the same path gets the same handle. A file that fails to decode
// still gets a row, so later calls return it without retrying until a refresh sees the file
// change.
AudioClip AudioClip_Load(App* app, const char* reference) {
    AudioState* audio = Audio_State(app);
    if (!audio || !reference || !reference[0] || !strcmp(reference, "none")) return 0;
    char path[AUDIO_PATH_BYTES];
    if (!Asset_ResolveForLoad(app, reference, path, sizeof path)) return 0;
    // A longer path could not be stored in record->path.
    if (strlen(path) >= AUDIO_PATH_BYTES) return 0;
    for (int32_t i = 1; i < audio->clip_count; i++)
        if (!strcmp(audio->clips[i].path, path)) return i;
    SDL_LockMutex(audio->mutex);
    AudioClip handle = AppendRecord(audio);
    AudioClipRecord* record = handle ? &audio->clips[handle] : nullptr;
    if (record) {
        // The length check above makes the path and its terminator fit.
        memcpy(record->path, path, strlen(path) + 1);
        Clip_Fill(app, record);
    }
    int loaded = record && record->loaded;
    SDL_UnlockMutex(audio->mutex);
    // The failure is logged after the lock is released.
    if (handle && !loaded) SDL_Log("[KST_Audio] Ses okunamadi: %s", path);
    return handle;
}

// The samples are copied, so the caller keeps its buffer; NaN and infinities become silence, as in
// decoded files.
AudioClip AudioClip_Create(App* app, const float* samples, int frames, int channels, int sample_rate) {
    AudioState* audio = Audio_State(app);
    if (!audio || !samples || (channels != 1 && channels != 2) || frames <= 0 || sample_rate <= 0) return 0;
    size_t bytes = sizeof(float) * size_t(frames) * size_t(channels);
    float* copy = static_cast<float*>(malloc(bytes));
    if (!copy) return 0;
    memcpy(copy, samples, bytes);
    Clip_SilenceNonFinite(copy, int64_t(frames) * channels);
    SDL_LockMutex(audio->mutex);
    AudioClip handle = AppendRecord(audio);
    if (handle) {
        AudioClipRecord* record = &audio->clips[handle];
        record->loaded = 1;
        record->format = CLIP_FORMAT_SAMPLES;
        record->sample_rate = sample_rate;
        record->frame_count = frames;
        record->samples = copy;
        record->mixing_channels = record->file_channels = channels;
    } else {
        free(copy);
    }
    SDL_UnlockMutex(audio->mutex);
    return handle;
}

// Only rows made by AudioClip_Create, which have no path, can be destroyed; the row stays, and its
// handle keeps resolving as an unloaded clip.
int AudioClip_Destroy(App* app, AudioClip clip) {
    AudioState* audio = Audio_State(app);
    const AudioClipRecord* found = RecordOf(audio, clip);
    if (!found) return 0;
    if (found->path[0]) {
        SDL_Log("[KST_Audio] AudioClip_Destroy: dosyadan yuklenen klip birakilmaz (%s); yalniz AudioClip_Create'inki",
                found->path);
        return 0;
    }
    // Destroying the same handle a second time returns 0.
    if (!found->loaded) return 0;
    SDL_LockMutex(audio->mutex);
    Voice_ReleaseClip(audio, clip);
    Clip_FreeData(&audio->clips[clip]);
    SDL_UnlockMutex(audio->mutex);
    return 1;
}

const char* AudioClip_Path(App* app, AudioClip clip) {
    const AudioClipRecord* record = RecordOf(Audio_State(app), clip);
    return record && record->path[0] ? record->path : nullptr;
}

int AudioClip_GetInfo(App* app, AudioClip clip, AudioClipInfo* out) {
    if (!out) return 0;
    memset(out, 0, sizeof *out);
    const AudioClipRecord* record = RecordOf(Audio_State(app), clip);
    if (!record) return 0;
    out->loaded = record->loaded;
    // Length in seconds: 88200 frames at 44100 Hz give 2.0.
    out->length = record->sample_rate > 0 ? float(double(record->frame_count) / record->sample_rate) : 0.0f;
    out->sample_rate = record->sample_rate;
    out->channels = record->file_channels;
    out->frame_count = int32_t(uint32_t(uint64_t(record->frame_count)));
    out->streamed = record->streamed;
    return 1;
}

// Only rows with a path are checked. When the file or its meta changed, the row's voices are
// released and the row is refilled in place, so its handle stays valid.
void Audio_RefreshClips(App* app) {
    AudioState* audio = Audio_State(app);
    if (!audio || !AssetRoot(app)) return;
    for (int32_t i = 1; i < audio->clip_count; i++) {
        AudioClipRecord* record = &audio->clips[i];
        if (!record->path[0]) continue;
        char full[520];
        FullPath(app, record->path, full, sizeof full);
        if (FileTime(full) == record->file_time && MetaTime(app, record->path) == record->meta_time) continue;
        SDL_LockMutex(audio->mutex);
        Voice_ReleaseClip(audio, i);
        Clip_Fill(app, record);
        SDL_UnlockMutex(audio->mutex);
    }
}

// Fills each bucket with the lowest and highest value of the mono mix, the mean of left and right.
// Both start at 0, so a bucket holding only positive values keeps 0 as its low.
int AudioClip_Peaks(App* app, AudioClip clip, float* lows, float* highs, int buckets) {
    const AudioClipRecord* record = RecordOf(Audio_State(app), clip);
    if (buckets <= 0 || !lows || !highs || !record || !record->loaded || record->frame_count <= 0) return 0;
    memset(lows, 0, sizeof(float) * size_t(buckets));
    memset(highs, 0, sizeof(float) * size_t(buckets));
    AudioVoiceSlot scratch{};
    // A streamed clip is read through a scratch voice with its own decoder, leaving playing voices
    // untouched; a failed open is still freed.
    if (!record->samples && !ClipDecoder_Open(&scratch, record)) {
        ClipDecoder_Free(&scratch);
        return 0;
    }
    for (int64_t j = 0; j < record->frame_count; j++) {
        float left, right;
        if (record->samples) {
            const float* s = record->samples + j * record->mixing_channels;
            left = s[0];
            right = record->mixing_channels == 2 ? s[1] : s[0];
        } else {
            // Frames are requested in order, so the scratch window refills without seeking.
            ClipDecoder_FrameAt(&scratch, record->file_channels, j, &left, &right);
        }
        float value = (left + right) * 0.5f;
        // 1000 frames in 10 buckets put frames 0 to 99 in bucket 0; since j stays below
        // frame_count, bucket stays below buckets.
        int64_t bucket = j * buckets / record->frame_count;
        if (value < lows[bucket]) lows[bucket] = value;
        if (value > highs[bucket]) highs[bucket] = value;
    }
    ClipDecoder_Free(&scratch);
    return buckets;
}
