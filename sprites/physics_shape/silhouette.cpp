// The silhouette base: where a sprite's silhouette, read row by row from its
// bottom, first reaches 80 % of its greatest width (a figure's feet below its
// shoulders), so shadows and stacking can stand on the shape's base.

#include <cstring>

#include "sprites/physics_shape/physics_shape.h"
#include "sprites/physics_shape/physics_shape_row.h"

namespace {

// The last row looked at: the lowest `fraction` of the rows from the first non-empty one.
int32_t BaseEndRow(int32_t first, int32_t last, float fraction) {
    float f = fraction > 0 ? (fraction < 1 ? fraction : 1.0f) : 0.0f;  // NaN counts as 0
    int32_t end = first + int32_t(float(last - first + 1) * f);
    return end < last ? end : last;
}

// Rows above the first non-empty row until one reaches 80 % of the widest row
// among the examined ones; 0 when there are no rows.
int32_t SilhouetteBaseRows(const float* widths, int32_t first, int32_t last, float fraction) {
    if (first < 0) return 0;
    int32_t end = BaseEndRow(first, last, fraction);
    float widest = 0;
    for (int32_t i = first; i <= end; i++)
        if (widths[i] > widest) widest = widths[i];
    for (int32_t i = first; i <= end; i++)
        if (widths[i] >= widest * 0.8f - 0.001f) return i - first;
    return 0;
}

bool HasSilhouette(const SpritePhysicsShape* row) {
    return row && row->piece_count > 0 && row->row_count > 0 && row->pixels_per_unit > 0;
}

}  // namespace

int32_t SpriteShape_PeekSilhouetteBase(App* app, uint32_t sprite, float fraction, float* value) {
    if (value) *value = 0;
    const SpritePhysicsShape* row;
    int32_t result = SpriteShape_PeekRow(app, sprite, &row);
    if (result <= 0) return result;
    if (!row->computed) return -1;
    if (value && row->row_count > 0)
        *value = float(SilhouetteBaseRows(row->row_widths, row->first_row, row->last_row, fraction)) /
                 float(row->row_count);
    return 1;
}

float Sprite_SilhouetteBase(App* app, uint32_t sprite, float fraction) {
    const SpritePhysicsShape* row = SpriteShape_ComputedRow(app, sprite);
    if (!HasSilhouette(row)) return 0;
    return float(SilhouetteBaseRows(row->row_widths, row->first_row, row->last_row, fraction)) /
           row->pixels_per_unit;
}

int Sprite_GetSilhouetteBase(App* app, uint32_t sprite, float fraction, SpriteSilhouetteBase* out) {
    if (!out) return 0;
    memset(out, 0, sizeof *out);
    const SpritePhysicsShape* row = SpriteShape_ComputedRow(app, sprite);
    if (!HasSilhouette(row) || row->first_row < 0) return 0;
    const float* widths = row->row_widths;
    const float* starts = row->row_starts;
    int32_t first = row->first_row;
    int32_t base = SilhouetteBaseRows(widths, first, row->last_row, fraction);
    int32_t end = BaseEndRow(first, row->last_row, fraction);
    int32_t base_end = first + base < end ? first + base : end;

    float left = 0, right = 0;
    bool spanned = false;
    int32_t narrow = -1;
    for (int32_t i = first; i <= end; i++) {
        if (!(widths[i] > 0)) continue;
        if (i <= base_end) {
            if (!spanned || starts[i] < left) left = starts[i];
            if (!spanned || starts[i] + widths[i] > right) right = starts[i] + widths[i];
            spanned = true;
        }
        if (narrow < 0 || widths[i] < widths[narrow]) narrow = i;
    }

    float ppu = row->pixels_per_unit;
    float pivot_x = row->pivot_x * row->rect[2];
    out->bottom = row->bottom;
    out->base_height = float(base) / ppu;
    if (spanned && right > left) {
        out->base_left = (left - pivot_x) / ppu;
        out->base_right = (right - pivot_x) / ppu;
    }
    if (narrow >= 0) {
        out->narrow_left = (starts[narrow] - pivot_x) / ppu;
        out->narrow_right = (starts[narrow] + widths[narrow] - pivot_x) / ppu;
        out->narrow_height = float(narrow - first) / ppu;
    }
    return 1;
}
