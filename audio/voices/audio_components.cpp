// The AudioSource, AudioListener and AudioReverbZone component types: their
// records' serialized fields, defaults and hooks.

#include <cstddef>

#include "audio/audio_state.h"
#include "world/types/engine_types.h"

// Clears the whole record, then sets the defaults that aren't zero. Priority 128 is also the
// priority of voices started without a source.
void AudioSource_OnAdd(App*, void* record, Entity) {
    AudioSource* s = static_cast<AudioSource*>(record);
    *s = AudioSource{};
    s->play_on_awake = 1;
    s->priority = 128;
    s->volume = 1.0f;
    s->pitch = 1.0f;
    s->min_distance = 1.0f;
    s->max_distance = 500.0f;
    s->doppler_level = 1.0f;
    s->reverb_zone_mix = 1.0f;
}

// Plays only when play_on_awake is set and a clip is assigned.
void AudioSource_OnEnable(App* app, void* record, Entity entity) {
    AudioSource* s = static_cast<AudioSource*>(record);
    if (s->play_on_awake && s->clip != 0) Audio_PlaySource(app, entity, s);
}

// Stops every voice of this source: its main voice, one-shots and timeline voices alike.
void AudioSource_OnDisable(App* app, void* record, Entity entity) {
    Audio_StopSource(app, entity, static_cast<AudioSource*>(record));
}

// Each entry gives the serialized name, the field kind and the byte offset in the record.
static const KST_FieldDesc audio_source_fields[] = {
    {"clip", FIELD_AUDIO, offsetof(AudioSource, clip)},
    {"play_on_awake", FIELD_BOOL, offsetof(AudioSource, play_on_awake)},
    {"loop", FIELD_BOOL, offsetof(AudioSource, loop)},
    {"mute", FIELD_BOOL, offsetof(AudioSource, mute)},
    {"priority", FIELD_INT, offsetof(AudioSource, priority)},
    {"volume", FIELD_FLOAT, offsetof(AudioSource, volume)},
    {"pitch", FIELD_FLOAT, offsetof(AudioSource, pitch)},
    {"stereo_pan", FIELD_FLOAT, offsetof(AudioSource, stereo_pan)},
    {"spatial_blend", FIELD_FLOAT, offsetof(AudioSource, spatial_blend)},
    {"rolloff", FIELD_INT, offsetof(AudioSource, rolloff)},
    {"min_distance", FIELD_FLOAT, offsetof(AudioSource, min_distance)},
    {"max_distance", FIELD_FLOAT, offsetof(AudioSource, max_distance)},
    {"output", FIELD_UINT, offsetof(AudioSource, output)},
    {"doppler_level", FIELD_FLOAT, offsetof(AudioSource, doppler_level)},
    {"reverb_zone_mix", FIELD_FLOAT, offsetof(AudioSource, reverb_zone_mix)},
    {"bypass_reverb_zones", FIELD_BOOL, offsetof(AudioSource, bypass_reverb_zones)},
};

const KST_TypeDesc audio_source_desc = {
    "AudioSource", sizeof(AudioSource), alignof(AudioSource), 0, 0, 0, 1, audio_source_fields,
    int32_t(sizeof audio_source_fields / sizeof audio_source_fields[0]), nullptr, nullptr, nullptr,
    AudioSource_OnAdd, nullptr, AudioSource_OnEnable, AudioSource_OnDisable,
};

// A marker: the first active one is the listener.
const KST_TypeDesc audio_listener_desc = {"AudioListener", 0, 1, 0, 0, 0, 0};

// Unlike AudioSource_OnAdd, this does not clear the record first. The zone has full weight within
// 10 and none from 15 on. The user block starts as preset 1, so switching to the user preset
// begins from the same sound.
void AudioReverbZone_OnAdd(App*, void* record, Entity) {
    AudioReverbZone* z = static_cast<AudioReverbZone*>(record);
    z->min_distance = 10.0f;
    z->max_distance = 15.0f;
    z->preset = 1;
    Audio_ReverbPreset(&z->user, 1);
}

// Builds "user.<field>" entries whose offsets point into the nested ReverbPreset inside the zone
// record.
#define USER_FIELD(name) {"user." #name, FIELD_FLOAT, offsetof(AudioReverbZone, user) + offsetof(ReverbPreset, name)}
static const KST_FieldDesc audio_reverb_zone_fields[] = {
    {"min_distance", FIELD_FLOAT, offsetof(AudioReverbZone, min_distance)},
    {"max_distance", FIELD_FLOAT, offsetof(AudioReverbZone, max_distance)},
    {"preset", FIELD_INT, offsetof(AudioReverbZone, preset)},
    USER_FIELD(room),
    USER_FIELD(room_hf),
    USER_FIELD(room_lf),
    USER_FIELD(decay_time),
    USER_FIELD(decay_hf_ratio),
    USER_FIELD(reflections),
    USER_FIELD(reflections_delay),
    USER_FIELD(reverb),
    USER_FIELD(reverb_delay),
    USER_FIELD(hf_reference),
    USER_FIELD(lf_reference),
    USER_FIELD(diffusion),
    USER_FIELD(density),
};
#undef USER_FIELD

const KST_TypeDesc audio_reverb_zone_desc = {
    "AudioReverbZone", sizeof(AudioReverbZone), alignof(AudioReverbZone), 0, 0, 0, 0, audio_reverb_zone_fields,
    int32_t(sizeof audio_reverb_zone_fields / sizeof audio_reverb_zone_fields[0]), nullptr, nullptr, nullptr,
    AudioReverbZone_OnAdd,
};
