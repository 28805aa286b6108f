#pragma once
// Keyed curves: Hermite keys with automatic, free, linear and constant
// tangents, and sprite curves whose keys step from one sprite to the next.

#include <cstdint>

enum AnimTangentMode : uint8_t {
    ANIM_TANGENT_AUTO = 0,
    ANIM_TANGENT_FREE = 1,
    ANIM_TANGENT_LINEAR = 2,
    ANIM_TANGENT_CONSTANT = 3,
};

// Curve kinds as stored: 1 is a sprite curve, any other value a float curve.
enum { ANIM_CURVE_FLOAT = 0, ANIM_CURVE_SPRITE = 1 };

enum { ANIM_CURVE_PATH_BYTES = 128, ANIM_NAME_BYTES = 48 };

struct AnimKey {
    float time;          // seconds from the clip start
    float value;
    float in_tangent;    // value units per second
    float out_tangent;
    uint8_t in_mode;     // AnimTangentMode
    uint8_t out_mode;
    uint8_t broken;      // 0: two free tangents stay one (in follows out)
    int32_t sprite;      // sprite curves: the sprite shown from this key on
};

struct AnimCurve {
    char path[ANIM_CURVE_PATH_BYTES];   // transform path below the animated root
    char type_name[ANIM_NAME_BYTES];    // component type name, or "Entity"
    char field_name[ANIM_NAME_BYTES];   // field, "enabled" or "active"
    int32_t channel;                    // 32-bit element of the field
    int32_t kind;                       // ANIM_CURVE_SPRITE or a float curve
    AnimKey* keys;                      // sorted by time
    int32_t key_count, key_capacity;
};

inline bool AnimCurve_IsSprite(const AnimCurve* curve) { return curve->kind == ANIM_CURVE_SPRITE; }

// Float curves: the value at the time. Sprite curves: the index of the key
// shown at the time, as a float. 0 for a null curve or one without keys.
float AnimCurve_Evaluate(const AnimCurve* curve, float time);
// The sprite of the key the curve shows at the time; 0 when there is none.
int32_t AnimCurve_SpriteAt(const AnimCurve* curve, float time);
// Recomputes the tangents the key modes define (keys already in time order).
void AnimCurve_UpdateTangents(AnimCurve* curve);
// Stable sort of the keys by time (keys at equal times keep their order).
void AnimCurve_SortKeys(AnimCurve* curve);
