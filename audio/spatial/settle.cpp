// Settling: what shapes a voice (its source, the listener, distance, doppler,
// mixer groups, the reverb send) becomes the three numbers the mixer follows:
// target gains, pitch step and send. Audio_Update runs it for every voice once
// a frame, after the listener and the reverb zones are gathered.

#include <cmath>
#include <cstring>

#include "audio/audio_state.h"
#include "core/time/time.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

// Speed of sound in metres per second: the constant term of both halves of the doppler ratio
// below.
static const float kSpeedOfSound = 343.0f;
// 308.7 is 0.9 × 343. Each relative speed is held inside ±308.7, so the denominator 343 + vs never
// drops below 34.3 and the ratio can't divide by zero or turn negative.
static const float kRelativeSpeedLimit = 308.7f;
// Upper bound on a source's doppler_level before it is multiplied by the global doppler_factor.
static const float kDopplerLevelCap = 5.0f;
// Distances at or below this count as zero: pan and doppler are left neutral there, since no
// direction can be taken.
static const float kLineOfSightEpsilon = 0.000001f;
// A listener right axis shorter than this is not normalised; it becomes the zero vector, which
// makes positional pan 0.
static const float kAxisEpsilon = 0.00000001f;
// A group volume at or below -80 dB counts as full silence (factor 0), not as 10^-4. The settings
// reader clamps group volumes to -80..20, so the floor of that range is a true mute.
static const float kSilenceDb = -80.0f;
static const float kSendCap = 1.1f;
// Caps the walk up the parent chain, so parent ids that form a cycle still end after 64 groups.
static const int kGroupChainLimit = 64;

static float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Linear search by id. Id 0 means "no group" and is never looked up.
static const AudioGroup* GroupById(const AudioState* audio, uint32_t id) {
    if (!id) return nullptr;
    for (int32_t i = 0; i < audio->group_count; i++)
        if (audio->groups[i].id == id) return &audio->groups[i];
    return nullptr;
}

// Master volume times the decibel chain of the group; muted or solo-silenced chains give 0.
static float GroupGain(const AudioState* audio, uint32_t group) {
    const AudioGroup* g = GroupById(audio, group);
    // A voice with no group, or with an unknown group id, gets the master volume alone.
    if (!g) return audio->master_volume;
    float chain = 1.0f;
    bool soloed = false;
    for (int steps = 0; g && steps < kGroupChainLimit; steps++) {
        if (g->mute) return 0.0f;
        // Each level turns decibels into an amplitude and multiplies it in. For example -6 dB
        // gives about 0.501, and a -6 dB group under a -6 dB parent gives about 0.251.
        chain *= g->volume <= kSilenceDb ? 0.0f : powf(10.0f, g->volume / 20.0f);
        soloed |= g->solo != 0;
        g = g->parent ? GroupById(audio, g->parent) : nullptr;
    }
    // When any group in the mixer is soloed, a chain in which neither the group nor any ancestor
    // is soloed is silenced.
    if (audio->any_solo && !soloed) return 0.0f;
    return audio->master_volume * chain;
}

// Takes the position and right axis of the first active listener; returns the
// number of active listeners (0: the fields are left as they were).
static int32_t TakeListener(App* app, AudioState* audio) {
    // Only entities[0] is used. The count is returned so the caller can warn when there are
    // several.
    int32_t listeners = Component_ActiveCount(app, KST_TYPE_AUDIO_LISTENER);
    const Entity* entities = Component_Entities(app, KST_TYPE_AUDIO_LISTENER);
    if (listeners <= 0 || !entities) return 0;
    const float* m = Transform_WorldOf(app, Entity_SlotOf(entities[0]));
    // Floats 12..14 of the world matrix are its translation. Floats 0..2 give the axis used as
    // "right", which is normalised just below.
    memcpy(audio->listener_position, m + 12, sizeof audio->listener_position);
    float length = sqrtf(Dot(m, m));
    for (int k = 0; k < 3; k++) audio->listener_right[k] = length > kAxisEpsilon ? m[k] / length : 0.0f;
    return listeners;
}

// The inputs that shape a voice, gathered from its source or from defaults. The
// value-initialisation matters: plain 2D voices keep pan 0, spatial_blend 0, group 0 and
// send_allowed false.
struct VoiceInputs {
    float volume, pitch, pan, spatial_blend;
    int32_t rolloff;
    float min_distance, max_distance, doppler_level, reverb_mix;
    uint32_t group;
    bool send_allowed;
    float position[3];
};

// Runs with the audio mutex held, from the frame update (motion 1) and from every start or set
// call (motion 0). Only motion 1 updates the velocity estimate. The voice may be released here, so
// callers check voice->active afterwards.
void Voice_Settle(App* app, AudioState* audio, AudioVoiceSlot* voice, int motion) {
    // A voice started before any frame looked for the listener (a scene's
    // sources start while it loads, and the first frame can take a good part
    // of a second) looks for it now rather than play its start unheard.
    if (!motion && !audio->listener_present && app->world && TakeListener(app, audio) > 0)
        audio->listener_present = 1;
    // These distance defaults match the ones AudioSource_OnAdd gives a new source.
    VoiceInputs in{};
    in.pitch = 1.0f;
    in.rolloff = 0;
    in.min_distance = 1.0f;
    in.max_distance = 500.0f;
    memcpy(in.position, voice->point, sizeof in.position);
    in.volume = voice->volume_scale;
    // A clip played at a point is fully 3D, with doppler and send at their full level. Its point
    // never moves, so its velocity stays zero.
    if (voice->at_point) {
        in.spatial_blend = 1.0f;
        in.doppler_level = 1.0f;
        in.reverb_mix = 1.0f;
        in.send_allowed = true;
    } else if (voice->preview || voice->sourceless_2d || (voice->timeline && voice->owner < (uint64_t(1) << 32))) {
        // plain 2D at the volume scale, without send
    } else {
        const AudioSource* s = static_cast<const AudioSource*>(
            Component_FindById(app, voice->owner, KST_TYPE_AUDIO_SOURCE, voice->source_id));
        // A source that is gone, disabled or on an inactive entity ends the voice at once. Its
        // one-shots and timeline voices end with it too.
        if (!s || !Component_IsEnabledItem(app, KST_TYPE_AUDIO_SOURCE, s) || !Entity_IsActive(app, voice->owner)) {
            Voice_Release(voice);
            return;
        }
        // A muted source gives 0. A one-shot scales the source volume by its own volume_scale,
        // while the source's main voice uses the source volume alone.
        in.volume = s->mute ? 0.0f : (voice->one_shot ? s->volume * voice->volume_scale : s->volume);
        in.pitch = s->pitch;
        in.pan = s->stereo_pan;
        in.spatial_blend = s->spatial_blend;
        in.rolloff = s->rolloff;
        in.min_distance = s->min_distance;
        in.max_distance = s->max_distance;
        in.group = s->output;
        in.doppler_level = s->doppler_level;
        in.reverb_mix = s->reverb_zone_mix;
        in.send_allowed = !s->bypass_reverb_zones;
        // Non-timeline voices follow the source's loop flag live, and one-shots never loop.
        // Timeline voices keep the loop flag given to Audio_VoicePlay.
        if (!voice->timeline) voice->loop = voice->one_shot ? 0 : s->loop;
        const float* m = Transform_WorldOf(app, Entity_SlotOf(voice->owner));
        memcpy(in.position, m + 12, sizeof in.position);
    }
    // Velocity is a finite difference over the frame. For example, 2 m moved in 0.02 s gives 100
    // m/s. The first frame after a start, or a zero delta, gives 0, so a fresh voice has no
    // doppler jump.
    if (motion && !voice->preview) {
        float dt = audio->frame_delta;
        for (int k = 0; k < 3; k++)
            voice->velocity[k] =
                voice->has_last_position && dt > 0.0f ? (in.position[k] - voice->last_position[k]) / dt : 0.0f;
        memcpy(voice->last_position, in.position, sizeof in.position);
        voice->has_last_position = 1;
    }
    float pitch = in.pitch;
    // Only a positive pitch_scale applies. The result is then held in 0.01..3.
    if (voice->pitch_scale > 0.0f) pitch *= voice->pitch_scale;
    pitch = Audio_Clamp(pitch, 0.01f, 3.0f);
    float volume = Audio_Clamp(in.volume, 0.0f, 1.0f);
    float pan = Audio_Clamp(in.pan, -1.0f, 1.0f);
    float blend = Audio_Clamp(in.spatial_blend, 0.0f, 1.0f);
    float doppler_pitch = 1.0f;
    float send = 0.0f;
    if (!voice->preview) {
        float gain = GroupGain(audio, in.group);
        // Without a listener the voice keeps running at volume 0, so it is heard again from its
        // current position once a listener appears.
        volume = audio->listener_present ? volume * gain : 0.0f;
        if (blend > 0.0f && audio->listener_present) {
            float d[3] = {in.position[0] - audio->listener_position[0], in.position[1] - audio->listener_position[1],
                          in.position[2] - audio->listener_position[2]};
            float r = sqrtf(Dot(d, d));
            // The minimum distance is kept above zero so the rolloff formulas never divide by
            // zero, and the maximum is never below the minimum.
            float m = Audio_AtLeast(in.min_distance, 0.0001f);
            float big = Audio_AtLeast(in.max_distance, m);
            float attenuation;
            // Rolloff 1 is linear. With min 1, max 11 and r 6: 1 - 5/10 = 0.5. It reaches 0 at the
            // maximum distance.
            if (in.rolloff == 1) {
                attenuation = r <= m ? 1.0f : (r >= big ? 0.0f : 1.0f - (r - m) / (big - m));
            } else {
                // Any other rolloff is inverse distance. With min 1, r 5 and rolloff_scale 1:
                // 1/(4·1+1) = 0.2. Beyond the maximum it holds its value there and does not fall
                // to 0. A rolloff_scale of 0 gives 1 everywhere.
                float c = Audio_Clamp(r, m, big);
                attenuation = m / ((c - m) * audio->rolloff_scale + m);
            }
            // Blends between no attenuation and full attenuation. With blend 0.5 and attenuation
            // 0.2 the factor is 0.6.
            volume *= 1.0f + (attenuation - 1.0f) * blend;
            // Positional pan is the cosine between the listener's right axis and the direction to
            // the source: +1 straight to the right, -1 straight to the left.
            float positional = r > kLineOfSightEpsilon ? Dot(audio->listener_right, d) / r : 0.0f;
            pan += (positional - pan) * blend;
            // The doppler strength is the global doppler_factor times the source's level, with the
            // level capped at 5. A negative level turns doppler off through the check below.
            float k = audio->doppler_factor * (in.doppler_level < kDopplerLevelCap ? in.doppler_level : kDopplerLevelCap);
            if (in.doppler_level >= 0.0f && k > 0.0f && r > kLineOfSightEpsilon) {
                // u points from the listener to the source. vl is positive when the listener moves
                // toward the source, which raises pitch. vs is positive when the source moves
                // away, which lowers it. For example, a source receding at 34.3 m/s with k 1 gives
                // 343/377.3 ≈ 0.909.
                float u[3] = {d[0] / r, d[1] / r, d[2] / r};
                float vl = Audio_Clamp(Dot(audio->listener_velocity, u) * k, -kRelativeSpeedLimit, kRelativeSpeedLimit);
                float vs = Audio_Clamp(Dot(voice->velocity, u) * k, -kRelativeSpeedLimit, kRelativeSpeedLimit);
                float ratio = (kSpeedOfSound + vl) / (kSpeedOfSound + vs);
                doppler_pitch = 1.0f + (ratio - 1.0f) * blend;
            }
        }
        // The send follows the final volume, after groups and distance. So a far or muted source
        // sends little or nothing, and previews never send.
        if (in.send_allowed) send = Audio_Clamp(in.reverb_mix, 0.0f, kSendCap) * volume;
    }
    // Clip index 0, or an index out of range, leaves step at 0, so the voice holds still and does
    // not read a missing clip.
    const AudioClipRecord* clip =
        voice->clip > 0 && voice->clip < audio->clip_count ? &audio->clips[voice->clip] : nullptr;
    // Step is clip frames per device frame. At pitch 1, a clip whose rate is half the device rate
    // steps 0.5. Doppler multiplies the pitch before this step is taken.
    voice->step = clip && clip->sample_rate > 0
                      ? double(clip->sample_rate) * double(pitch * doppler_pitch) / double(AUDIO_DEVICE_RATE)
                      : 0.0;
    voice->target_send = send;
    // Linear pan. Positive pan cuts gains[0] and negative pan cuts gains[1]. For example, pan 0.5
    // gives gains[0] = 0.5·volume and gains[1] = volume.
    voice->target_gains[0] = pan > 0.0f ? volume * (1.0f - pan) : volume;
    voice->target_gains[1] = pan < 0.0f ? volume * (1.0f + pan) : volume;
}

// ---- the frame update ----

struct ZoneBlend {
    // The total zone weight and the weighted sums of the 13 preset fields.
    float weight;
    float sums[13];
};

// Millibel fields are blended as linear amplitudes.
static const bool kLevelField[13] = {true, true, true, false, false, true, false, true, false, false, false, false, false};

// Reads the preset as 13 consecutive floats starting at room. Level fields are turned into linear
// gains before weighting, so zones blend by amplitude, not in millibels.
static void AddZone(ZoneBlend* blend, const ReverbPreset* p, float weight) {
    const float* v = &p->room;
    blend->weight += weight;
    for (int k = 0; k < 13; k++) blend->sums[k] += (kLevelField[k] ? Reverb_Gain(v[k]) : v[k]) * weight;
}

// The inverse of the blend's linear gains. For example, 0.5 gives about -602 mB. Anything at or
// below 0.00001 is floored at -10000.
static float Millibels(float x) { return x > 0.00001f ? 2000.0f * log10f(x) : -10000.0f; }

// The blended block and whether a zone has weight; `any` tells whether zones exist at all.
static void GatherZones(App* app, const float listener[3], ReverbPreset* out, int* any, int* in_effect) {
    int32_t count = Component_ActiveCount(app, KST_TYPE_AUDIO_REVERB_ZONE);
    const AudioReverbZone* zones = static_cast<const AudioReverbZone*>(Component_Items(app, KST_TYPE_AUDIO_REVERB_ZONE));
    const Entity* entities = Component_Entities(app, KST_TYPE_AUDIO_REVERB_ZONE);
    ZoneBlend blend{};
    *any = count > 0 && zones && entities;
    for (int32_t i = 0; *any && i < count; i++) {
        const AudioReverbZone& z = zones[i];
        const float* m = Transform_WorldOf(app, Entity_SlotOf(entities[i]));
        float d[3] = {m[12] - listener[0], m[13] - listener[1], m[14] - listener[2]};
        float r = sqrtf(Dot(d, d));
        float a = Audio_AtLeast(z.min_distance, 0.0f);
        float weight = 1.0f;
        // Inside min_distance a zone has full weight. Between min and max the weight falls
        // linearly: min 10, max 15 and r 12 give 0.6. At max or beyond the zone is skipped, so max
        // equal to min never divides by zero. The negated tests also skip a NaN distance.
        if (!(r <= a)) {
            float b = Audio_AtLeast(z.max_distance, a);
            if (!(r < b)) continue;
            weight = (b - r) / (b - a);
            if (!(weight > 0.0f)) continue;
        }
        ReverbPreset params;
        // A negative preset index falls back to preset 1.
        if (z.preset == AUDIO_REVERB_USER_PRESET) params = z.user;
        else Audio_ReverbPreset(&params, z.preset >= 0 ? uint32_t(z.preset) : 1u);
        AddZone(&blend, &params, weight);
    }
    // With no weighted zone the result stays preset 0.
    Audio_ReverbPreset(out, 0);
    *in_effect = blend.weight > 0.0f;
    if (!*in_effect) return;
    float* v = &out->room;
    for (int k = 0; k < 13; k++) {
        // Room alone is divided by max(weight, 1). A lone zone at weight 0.6 scales room's
        // amplitude by 0.6 (about -444 mB), so the reverb fades in toward the edge. The other
        // fields are plain weighted averages.
        if (k == 0) v[k] = Millibels(blend.sums[k] / (blend.weight > 1.0f ? blend.weight : 1.0f));
        else if (kLevelField[k]) v[k] = Millibels(blend.sums[k] / blend.weight);
        else v[k] = blend.sums[k] / blend.weight;
    }
}

// Once a frame: it reads the listener and the reverb zones, then settles every voice under the
// mutex.
void Audio_Update(App* app) {
    AudioState* audio = Audio_State(app);
    if (!audio || !app->world) return;
    // Without a time source the delta is 0, so every velocity this frame is 0.
    audio->frame_delta = app->time ? app->time->delta : 0.0f;
    int32_t listeners = TakeListener(app, audio);
    ReverbPreset block;
    int any_zone = 0, in_effect = 0;
    // With no listener the motion history is dropped. The next frame with a listener then starts
    // from zero velocity and not from a jump.
    if (listeners <= 0) {
        audio->listener_present = 0;
        memset(audio->listener_velocity, 0, sizeof audio->listener_velocity);
        memcpy(audio->listener_last_position, audio->listener_position, sizeof audio->listener_position);
        audio->listener_has_last_position = 0;
        Audio_ReverbPreset(&block, 0);
    } else {
        // Warns once per audio state, not once per frame.
        if (listeners > 1 && !audio->warned_several_listeners) {
            SDL_Log("[KST_Audio] %s", "Sahnede birden fazla AudioListener var: ilki kullaniliyor.");
            audio->warned_several_listeners = 1;
        }
        audio->listener_present = 1;
        float dt = audio->frame_delta;
        for (int k = 0; k < 3; k++)
            audio->listener_velocity[k] =
                audio->listener_has_last_position && dt > 0.0f
                    ? (audio->listener_position[k] - audio->listener_last_position[k]) / dt
                    : 0.0f;
        memcpy(audio->listener_last_position, audio->listener_position, sizeof audio->listener_position);
        audio->listener_has_last_position = 1;
        GatherZones(app, audio->listener_position, &block, &any_zone, &in_effect);
    }
    SDL_LockMutex(audio->mutex);
    audio->zone_in_effect = uint8_t(in_effect);
    audio->reverb_enabled = uint8_t(any_zone);
    audio->current_reverb = block;
    // reverb_changed is raised only when the blended block differs byte for byte from the one
    // stored last.
    if (memcmp(&block, &audio->applied_reverb, sizeof block) != 0) {
        audio->applied_reverb = block;
        audio->reverb_changed = 1;
    }
    int sounding = 0;
    // Settling may release a voice, so a voice is counted only after it settles. Previews don't
    // count as sounding.
    for (AudioVoiceSlot& voice : audio->voices) {
        if (!voice.active) continue;
        Voice_Settle(app, audio, &voice, 1);
        sounding += voice.active && !voice.preview;
    }
    SDL_UnlockMutex(audio->mutex);
    // Warns once, outside the mutex, when voices play but no listener can hear them.
    if (sounding > 0 && !audio->listener_present && !audio->warned_no_listener) {
        SDL_Log("[KST_Audio] %s", "Sahnede AudioListener yok: ses duyulmaz (genelde kameraya eklenir).");
        audio->warned_no_listener = 1;
    }
}

// Copies the last blended block, if out is given, and returns whether any zone had weight. The
// copy is preset 0 when none did.
int Audio_CurrentReverb(App* app, ReverbPreset* out) {
    AudioState* audio = Audio_State(app);
    if (!audio) return 0;
    SDL_LockMutex(audio->mutex);
    if (out) *out = audio->current_reverb;
    int in_effect = audio->zone_in_effect;
    SDL_UnlockMutex(audio->mutex);
    return in_effect;
}
