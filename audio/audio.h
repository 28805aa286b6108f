#pragma once
// Sound: the engine's own mixer on one 48000 Hz stereo float device, clips
// decoded from WAV, Ogg Vorbis and MP3 files, 64 voices placed around the
// listener, mixer groups with the "Audio.txt" settings file, and one reverb
// fed by the reverb zones around the listener. Every call takes the engine
// context first and does nothing (returning 0, null or -1) without it or
// without the audio state.

#include <cstdint>
#include "world/entity/entity.h"

struct App;

// A clip handle: its row in the clip table; 0 is none.
using AudioClip = int32_t;
// An opaque token of a timeline or preview voice (its start sequence); null is none.
struct AudioVoiceToken;
using AudioVoice = AudioVoiceToken*;

// ---- system and mixer ----
int Audio_Init(App* app, int open_device);
void Audio_Shutdown(App* app);
// Interleaved stereo frames of the next block into `out` (the device's own
// pull; tests call it to render offline).
void Audio_Mix(App* app, float* out, int frames);
void Audio_SetMasterVolume(App* app, float volume);
float Audio_GetMasterVolume(App* app);
void Audio_SetPaused(App* app, int paused);
int Audio_GetPaused(App* app);
// Bytes held by clips (decoded samples and kept compressed files).
int64_t Audio_MemoryUsage(App* app);
// The per-frame listener, reverb-zone and voice pass; after presenting.
void Audio_Update(App* app);

// ---- clips ----
struct AudioClipInfo {
    int32_t loaded;
    float length;         // seconds
    int32_t sample_rate;
    int32_t channels;     // of the file
    int32_t frame_count;  // low 32 bits
    int32_t streamed;
};

int AudioClip_IsAudioFile(const char* path);
AudioClip AudioClip_Load(App* app, const char* reference);
AudioClip AudioClip_Create(App* app, const float* samples, int frames, int channels, int sample_rate);
int AudioClip_Destroy(App* app, AudioClip clip);
const char* AudioClip_Path(App* app, AudioClip clip);
int AudioClip_GetInfo(App* app, AudioClip clip, AudioClipInfo* out);
int AudioClip_Peaks(App* app, AudioClip clip, float* lows, float* highs, int buckets);
void Audio_RefreshClips(App* app);

// ---- components ----
// AudioSource (type 29, several per entity).
struct AudioSource {
    AudioClip clip;
    uint8_t play_on_awake;
    uint8_t loop;
    uint8_t mute;
    uint8_t reserved0;
    int32_t priority;          // lower numbers are more important
    float volume;
    float pitch;
    float stereo_pan;          // -1 left .. 1 right
    float spatial_blend;       // 0 plain 2D .. 1 full 3D
    int32_t rolloff;           // 1 linear, anything else logarithmic
    float min_distance;
    float max_distance;
    uint32_t output;           // mixer group id; 0 none
    float doppler_level;
    float reverb_zone_mix;
    uint8_t bypass_reverb_zones;
    uint8_t reserved1[3];
};

// Reverb parameters in environmental-reverb units (millibels, seconds, hertz, percent).
struct ReverbPreset {
    float room, room_hf, room_lf;
    float decay_time, decay_hf_ratio;
    float reflections, reflections_delay;
    float reverb, reverb_delay;
    float hf_reference, lf_reference;
    float diffusion, density;
};

// AudioReverbZone (type 32).
struct AudioReverbZone {
    float min_distance;   // full weight inside
    float max_distance;   // no weight beyond
    int32_t preset;       // row of the preset table; 27 = the own values below
    ReverbPreset user;
};

enum { AUDIO_REVERB_PRESET_COUNT = 27, AUDIO_REVERB_USER_PRESET = 27 };

void AudioSource_OnAdd(App* app, void* record, Entity entity);
void AudioSource_OnEnable(App* app, void* record, Entity entity);
void AudioSource_OnDisable(App* app, void* record, Entity entity);
void AudioReverbZone_OnAdd(App* app, void* record, Entity entity);

// ---- playback ----
// The plain forms address the entity's first AudioSource; the "Source" forms
// take a record (null: the first).
void Audio_Play(App* app, Entity entity);
void Audio_PlaySource(App* app, Entity entity, AudioSource* source);
void Audio_Stop(App* app, Entity entity);
void Audio_StopSource(App* app, Entity entity, AudioSource* source);
void Audio_Pause(App* app, Entity entity);
void Audio_PauseSource(App* app, Entity entity, AudioSource* source);
void Audio_UnPause(App* app, Entity entity);
void Audio_UnPauseSource(App* app, Entity entity, AudioSource* source);
int Audio_IsPlaying(App* app, Entity entity);
int Audio_IsPlayingSource(App* app, Entity entity, AudioSource* source);
float Audio_GetTime(App* app, Entity entity);
float Audio_GetTimeSource(App* app, Entity entity, AudioSource* source);
void Audio_SetTime(App* app, Entity entity, float seconds);
void Audio_SetTimeSource(App* app, Entity entity, AudioSource* source, float seconds);

void Audio_PlayOneShot(App* app, Entity entity, AudioClip clip, float volume_scale);
void Audio_PlayOneShotSource(App* app, Entity entity, AudioSource* source, AudioClip clip, float volume_scale);
void Audio_PlayOneShotPitched(App* app, Entity entity, AudioClip clip, float volume_scale, float pitch);
void Audio_PlayOneShot2D(App* app, AudioClip clip, float volume_scale, float pitch);
void Audio_PlayClipAtPoint(App* app, AudioClip clip, const float position[3], float volume);

AudioVoice Audio_VoicePlay(App* app, Entity owner, AudioClip clip, float start_seconds, float volume_scale, int loop,
                           int paused);
AudioVoice Audio_VoicePreview(App* app, AudioClip clip, float start_seconds, float volume_scale, int loop);
int Audio_VoiceSet(App* app, AudioVoice voice, float volume_scale, int paused);
float Audio_VoiceTime(App* app, AudioVoice voice);
void Audio_VoiceSeek(App* app, AudioVoice voice, float seconds);
void Audio_VoiceStop(App* app, AudioVoice voice);

void Audio_Preview(App* app, AudioClip clip);
int Audio_PreviewPlaying(App* app);
int Audio_PlayingCount(App* app);
void Audio_StopAll(App* app);

// ---- mixer groups and settings ----
struct AudioGroup {
    uint32_t id;       // unique, not 0; "Master" is 1
    uint32_t parent;   // 0 only for "Master"
    char name[32];
    float volume;      // decibels, -80..20
    uint8_t mute;
    uint8_t solo;
};

enum { AUDIO_MAX_GROUPS = 64 };

void Audio_SetGlobalVolume(App* app, float volume);
float Audio_GetGlobalVolume(App* app);
void Audio_SetRolloffScale(App* app, float scale);
float Audio_GetRolloffScale(App* app);
void Audio_SetDopplerFactor(App* app, float factor);
float Audio_GetDopplerFactor(App* app);
int Audio_GroupCount(App* app);
const AudioGroup* Audio_GroupAt(App* app, int index);
const AudioGroup* Audio_GetGroup(App* app, uint32_t id);
uint32_t Audio_FindGroup(App* app, const char* name);
uint32_t Audio_AddGroup(App* app, const char* name, uint32_t parent);
int Audio_RemoveGroup(App* app, uint32_t id);
int Audio_RenameGroup(App* app, uint32_t id, const char* name);
int Audio_SetGroupParent(App* app, uint32_t id, uint32_t parent);
void Audio_SetGroupVolume(App* app, uint32_t id, float db);
float Audio_GetGroupVolume(App* app, uint32_t id);
void Audio_SetGroupMute(App* app, uint32_t id, int mute);
void Audio_SetGroupSolo(App* app, uint32_t id, int solo);
int Audio_LoadSettings(App* app, const char* path);
int Audio_SaveSettings(App* app, const char* path);

// ---- reverb ----
ReverbPreset* Audio_ReverbPreset(ReverbPreset* out, uint32_t index);
// Copies the blended zone parameters of the last update; returns 1 while a zone has weight.
int Audio_CurrentReverb(App* app, ReverbPreset* out);
