// Tile and cell matrices, and the identity test that lets equal matrices
// share one palette entry.

#include "tilemap/cells/cell_matrix.h"

#include <cmath>
#include <cstring>

#include "core/app.h"
#include "tilemap/cells/cell_store.h"
#include "tilemap/rules/rule_resolution.h"
#include "tilemap/tilemap_state.h"

// Column-major layout: translation sits in elements 12 to 14, as float4x4_trs writes it.
const float kIdentity4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Degrees to radians (pi / 180).
static const float kDegrees = 0.017453292f;

// Builds R = Ry·Rx·Rz from angles in degrees, so Z turns first, then X, then Y. Each column is
// scaled by its s component, and p becomes the translation column. Zero angles with unit scale
// give kIdentity4.
void float4x4_trs(float out[16], const float p[3], const float r[3], const float s[3]) {
    float sx = std::sin(r[0] * kDegrees), cx = std::cos(r[0] * kDegrees);
    float sy = std::sin(r[1] * kDegrees), cy = std::cos(r[1] * kDegrees);
    float sz = std::sin(r[2] * kDegrees), cz = std::cos(r[2] * kDegrees);
    out[0] = (cz * cy + sz * sx * sy) * s[0];
    out[1] = sz * cx * s[0];
    out[2] = (-cz * sy + sz * sx * cy) * s[0];
    out[3] = 0;
    out[4] = (-sz * cy + cz * sx * sy) * s[1];
    out[5] = cz * cx * s[1];
    out[6] = (sz * sy + cz * sx * cy) * s[1];
    out[7] = 0;
    out[8] = cx * sy * s[2];
    out[9] = -sx * s[2];
    out[10] = cx * cy * s[2];
    out[11] = 0;
    out[12] = p[0];
    out[13] = p[1];
    out[14] = p[2];
    out[15] = 1;
}

// Column-major out = a·b. out must be a separate array from a and b, because entries are written
// while the inputs are still being read.
void Matrix_Multiply(float out[16], const float a[16], const float b[16]) {
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++)
            out[c * 4 + r] = a[r] * b[c * 4] + a[4 + r] * b[c * 4 + 1] + a[8 + r] * b[c * 4 + 2] + a[12 + r] * b[c * 4 + 3];
}

int Matrix_NormaliseIsIdentity(float m[16]) {
    int identity = 1;
    for (int i = 0; i < 16; i++) {
        // Adding 0.0f turns -0.0 into +0.0, so the copy handed to the palette has only one form of
        // zero; the != test already treats -0.0 as equal to 0.
        m[i] = m[i] + 0.0f;
        if (m[i] != kIdentity4[i]) identity = 0;
    }
    return identity;
}

void Tile_Matrix(float out[16], App* app, int32_t tile) {
    TilemapState* table = app ? app->tilemaps : nullptr;
    // No app, no tile table or an invalid tile gives the identity.
    if (!Tile_Valid(table, tile)) {
        memcpy(out, kIdentity4, sizeof kIdentity4);
        return;
    }
    // Nine floats per tile: position, then rotation in degrees, then scale.
    const float* t = table->tiles[tile].transform;
    float4x4_trs(out, t, t + 3, t + 6);
}

void CellMatrix(float out[16], App* app, const CellStore* store, const Cell* cell) {
    memcpy(out, kIdentity4, sizeof kIdentity4);
    if (!cell || !store) return;
    // Matrix index 0 or one past the palette's count leaves the identity; each palette entry is 64
    // bytes, which is 16 floats.
    if (!(cell->flags & TILE_FLAG_MATRIX_FROM_TILE)) {
        if (cell->matrix && cell->matrix < uint32_t(store->matrices.count))
            memcpy(out, store->matrices.entries + size_t(cell->matrix) * 64, 64);
        return;
    }
    TilemapState* table = app ? app->tilemaps : nullptr;
    int32_t handle = cell->tile ? Store_TileOf(store, cell->tile) : 0;
    // Only rule tiles take their matrix from the variant's orientation; every other tile uses its
    // own TRS.
    if (!Tile_Valid(table, handle) || table->tiles[handle].kind != TILE_RULE) {
        Tile_Matrix(out, app, handle);
        return;
    }
    // When the low four bits are zero (no turn and no mirror), the identity stays.
    uint32_t o = Variant_Orientation(cell->variant);
    if ((o & 15) == 0) return;
    int32_t layout = table->tiles[handle].rule_layout;
    // The low three bits count steps. For example, o = 2 on a rectangle layout turns the cell 180°
    // about z, and on a hex-flat layout −120°.
    float step = layout == TILE_LAYOUT_RECTANGLE ? 90.0f : (layout == TILE_LAYOUT_HEX_FLAT ? -60.0f : 60.0f);
    const float position[3] = {0, 0, 0};
    const float rotation[3] = {0, 0, float(o & 7) * step};
    float scale[3] = {1, 1, 1};
    // A mirror flips y on hex-flat layouts and x on all others.
    if (o & ORIENTATION_MIRROR) scale[layout == TILE_LAYOUT_HEX_FLAT ? 1 : 0] = -1;
    float4x4_trs(out, position, rotation, scale);
}

// The identity is returned as 0 and never stored, which matches CellMatrix reading index 0 as the
// identity.
uint32_t Store_AcquireMatrix(CellStore* store, const float m[16]) {
    float normalised[16];
    memcpy(normalised, m, sizeof normalised);
    if (Matrix_NormaliseIsIdentity(normalised)) return 0;
    return PalAcquire(&store->matrices, normalised);
}
