#pragma once
// The audio state behind App::audio, shared by the audio modules only. The
// device thread runs the mixer under `mutex`; every main-thread call that
// touches voices, clip storage or the reverb's applied parameters and flags
// takes the same mutex. Groups and global settings are main-thread only.

#include <SDL2/SDL.h>

#include <atomic>
#include <cstdint>

#include "audio/audio.h"
#include "core/app.h"
#include "audio/reverb/reverb.h"

enum { AUDIO_VOICE_COUNT = 64, AUDIO_DEVICE_RATE = 48000, AUDIO_WINDOW_FRAMES = 4096, AUDIO_PATH_BYTES = 260 };

enum AudioClipFormat { CLIP_FORMAT_NONE = 0, CLIP_FORMAT_WAV = 1, CLIP_FORMAT_OGG = 2, CLIP_FORMAT_MP3 = 3,
                       CLIP_FORMAT_SAMPLES = 4 };

struct AudioClipRecord {
    char path[AUDIO_PATH_BYTES];  // as loaded; empty for clips made from samples
    int32_t loaded;
    int32_t format;               // AudioClipFormat
    int32_t streamed;             // compressed file kept, decoded while playing
    int32_t mixing_channels;      // 1 or 2: channels of `samples`
    int32_t file_channels;
    int32_t sample_rate;
    int64_t frame_count;
    float* samples;
    uint8_t* file_data;
    int64_t file_data_size;
    int64_t file_time;
    int64_t meta_time;
};

struct StreamDecoder;

// One voice; all zero when free, so releasing clears the whole slot.
struct AudioVoiceSlot {
    uint8_t active;
    uint8_t paused;
    uint8_t one_shot;
    uint8_t preview;
    uint8_t at_point;
    uint8_t loop;
    uint8_t gains_initialised;
    uint8_t timeline;
    uint8_t sourceless_2d;
    float pitch_scale;
    Entity owner;
    uint32_t source_id;
    AudioClip clip;
    double position;             // source frames
    double step;                 // source frames per output frame
    float target_gains[2];
    float current_gains[2];
    float volume_scale;
    float point[3];
    int32_t priority;
    uint64_t start_sequence;
    StreamDecoder* decoder;      // streamed clips: decoder and 4096-frame window
    float* window;
    int64_t window_start;
    int32_t window_count;
    int64_t decoder_position;
    float first_frame[2];
    float target_send;
    float current_send;
    float last_position[3];
    float velocity[3];
    uint8_t has_last_position;
};

struct AudioState {
    SDL_AudioDeviceID device;    // 0 when no device could be opened
    SDL_mutex* mutex;
    AudioClipRecord* clips;      // row 0 is the empty clip
    int32_t clip_count;
    int32_t clip_capacity;
    AudioVoiceSlot voices[AUDIO_VOICE_COUNT];
    uint64_t start_counter;
    float master_volume;
    std::atomic<uint8_t> paused; // read by the mixer without the mutex
    uint8_t warned_no_listener;
    uint8_t warned_several_listeners;
    uint8_t listener_present;
    float listener_position[3];
    float listener_right[3];
    float* send_buffer;          // mono reverb send of one block
    int32_t send_capacity;
    float frame_delta;
    float listener_velocity[3];
    float listener_last_position[3];
    uint8_t listener_has_last_position;
    float global_volume;
    float rolloff_scale;
    float doppler_factor;
    AudioGroup groups[AUDIO_MAX_GROUPS];
    int32_t group_count;
    uint32_t next_group_id;
    uint8_t any_solo;
    ReverbState* reverb;
    ReverbPreset applied_reverb;
    ReverbPreset current_reverb;
    uint8_t reverb_enabled;
    uint8_t reverb_changed;
    uint8_t reverb_ran;
    uint8_t zone_in_effect;
};

// The audio state of a context, null without one.
inline AudioState* Audio_State(App* app) { return app ? app->audio : nullptr; }

// Clamps that send NaN to the lower bound, so a bad value never reaches the mix.
inline float Audio_Clamp(float value, float lo, float hi) {
    return !(value >= lo) ? lo : (value > hi ? hi : value);
}
inline float Audio_AtLeast(float value, float lo) { return !(value >= lo) ? lo : value; }

// ---- shared inside the subsystem ----
// Frees the voice's decoder and window and clears the slot; mutex held.
void Voice_Release(AudioVoiceSlot* voice);
// Recomputes a voice's targets (motion: also measure its velocity); may
// release it. Mutex held.
void Voice_Settle(App* app, AudioState* audio, AudioVoiceSlot* voice, int motion);
// Releases every active voice playing the clip; mutex held.
void Voice_ReleaseClip(AudioState* audio, AudioClip clip);

// Fills a clip record from its file (the mutex held by the caller).
void Clip_Fill(App* app, AudioClipRecord* record);
void Clip_FreeData(AudioClipRecord* record);
// Turns every NaN or infinity among `count` samples into silence: the mixer
// sums voices, so one bad sample left in would spoil every voice's frame.
void Clip_SilenceNonFinite(float* samples, int64_t count);
int ClipDecoder_Open(AudioVoiceSlot* voice, const AudioClipRecord* record);
void ClipDecoder_FrameAt(AudioVoiceSlot* voice, int channels, int64_t frame, float* left, float* right);
void ClipDecoder_Free(AudioVoiceSlot* voice);
// Decodes a whole file held in memory into `record` (samples, counts, rate);
// for a streamed Ogg or MP3 record only the counts are taken and the bytes are
// kept. Takes ownership of `bytes` (malloc'ed). The fuzzers call it directly.
void Clip_Decode(AudioClipRecord* record, uint8_t* bytes, int64_t size);

// Resets the global settings and the group table to "Master" alone.
void Groups_Reset(AudioState* audio);
// Appends a group read from the settings file (name cut as for Audio_AddGroup);
// 0 when the table is full or the id is taken.
int Groups_Append(AudioState* audio, const AudioGroup* group);
// Recomputes the solo flag and resets the master volume to the global volume.
void Groups_Finish(AudioState* audio);
