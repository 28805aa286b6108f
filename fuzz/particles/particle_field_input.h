/*
 * Input hands out the fuzz bytes in order, and SetField writes one described field of a component
 * record from them. Take is all-or-nothing, and Byte and Float pre-zero their result, so reads
 * past the end yield 0. For curves and gradients, SetField reduces modes and key counts into range
 * and fixes key times at k/8. Sprites become a handle from 0 to 3, and every other kind gets raw
 * bytes of its size.
 */
#pragma once
// Fuzz input for particle fuzzers: bytes taken in order (zeros once they run
// out) and a component field filled from them. Curves and gradients keep
// their key counts in range, as every reader of them does; everything else is
// taken raw.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "world/curves/curves.h"
#include "world/types/type_registry.h"

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    // If fewer than n bytes remain, nothing is copied and `at` stays put. With 3 bytes left, Float
    // returns 0.0f, but the next Byte still reads one of them.
    bool Take(void* out, size_t n) {
        if (at + n > size) return false;
        memcpy(out, data + at, n);
        at += n;
        return true;
    }
    uint8_t Byte() {
        uint8_t b = 0;
        Take(&b, 1);
        return b;
    }
    float Float() {
        float f = 0.0f;
        Take(&f, sizeof f);
        return f;
    }
};

void FillCurve(Input* in, Curve* curve) {
    // key_count runs from 0 to CURVE_MAX_KEYS. Times rise as 0, 0.125, 0.25 and so on, while
    // values and tangents are raw floats, NaN included.
    curve->key_count = in->Byte() % (CURVE_MAX_KEYS + 1);
    for (int32_t k = 0; k < curve->key_count; k++) {
        curve->keys[k].time = float(k) / 8.0f;
        curve->keys[k].value = in->Float();
        curve->keys[k].in_tangent = in->Float();
        curve->keys[k].out_tangent = in->Float();
    }
}

void FillGradient(Input* in, Gradient* g) {
    // Mode is 0 or 1. Colour and alpha key counts each run from 0 to GRADIENT_MAX_KEYS; colour
    // keys take 3 floats and alpha keys take 1.
    g->mode = in->Byte() % 2;
    g->color_key_count = in->Byte() % (GRADIENT_MAX_KEYS + 1);
    for (int32_t k = 0; k < g->color_key_count; k++) {
        g->color_times[k] = float(k) / 8.0f;
        for (int c = 0; c < 3; c++) g->colors[k][c] = in->Float();
    }
    g->alpha_key_count = in->Byte() % (GRADIENT_MAX_KEYS + 1);
    for (int32_t k = 0; k < g->alpha_key_count; k++) {
        g->alpha_times[k] = float(k) / 8.0f;
        g->alphas[k] = in->Float();
    }
}

// The field's offset is applied to `record` as given, so the caller must pass a record of the type
// the field table describes.
void SetField(Input* in, uint8_t* record, const KST_FieldDesc* field) {
    uint8_t* at = record + field->offset;
    switch (field->kind) {
        case FIELD_MINMAX_CURVE: {
            MinMaxCurve* c = reinterpret_cast<MinMaxCurve*>(at);
            c->mode = in->Byte() % 5;
            c->min = in->Float();
            c->max = in->Float();
            c->multiplier = in->Float();
            FillCurve(in, &c->min_curve);
            FillCurve(in, &c->max_curve);
            break;
        }
        case FIELD_MINMAX_GRADIENT: {
            MinMaxGradient* g = reinterpret_cast<MinMaxGradient*>(at);
            g->mode = in->Byte() % 6;
            for (int c = 0; c < 4; c++) g->min_color[c] = in->Float();
            for (int c = 0; c < 4; c++) g->max_color[c] = in->Float();
            FillGradient(in, &g->min_gradient);
            FillGradient(in, &g->max_gradient);
            break;
        }
        case FIELD_BOOL: *at = in->Byte(); break;
        case FIELD_SPRITE: *reinterpret_cast<uint32_t*>(at) = in->Byte() % 4; break;  // a few handles, most stale
        // Raw copy of Field_KindSize bytes. If fewer remain, the field keeps its old value.
        default: in->Take(at, Field_KindSize(field->kind)); break;
    }
}

}  // namespace
