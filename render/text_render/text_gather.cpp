// World texts of a view: every active TextRenderer laid out, culled, turned
// into glyph rows in the renderer's shared array and given a transparent key.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "render/renderer.h"
#include "render/text/font.h"
#include "render/text_render/text_render.h"
#include "render/view/view.h"
#include "render/view/view_sources.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// Doubles from the current capacity, or from first when empty, until needed fits. Example:
// capacity 0, needed 700, first 512 gives 1024. Returns 0 and leaves rows and capacity unchanged
// if the size passes INT32_MAX or realloc fails.
template <typename T>
int GrowTo(T** rows, int32_t* capacity, int64_t needed, int64_t first) {
    if (*capacity >= needed) return 1;
    int64_t grown = *capacity > 0 ? *capacity : first;
    while (grown < needed) grown *= 2;
    if (grown > INT32_MAX) return 0;
    T* larger = static_cast<T*>(realloc(*rows, size_t(grown) * sizeof(T)));
    if (!larger) return 0;
    *rows = larger;
    *capacity = int32_t(grown);
    return 1;
}

size_t TextLength(const char* text) {
    // A buffer with no NUL counts as full length.
    const void* end = memchr(text, 0, TEXT_RENDERER_TEXT_BYTES);
    return end ? size_t(static_cast<const char*>(end) - text) : size_t(TEXT_RENDERER_TEXT_BYTES);
}

}  // namespace

// Gives each of the first count items a text entry in component order. An item keeps count 0 when
// its font is missing, its layer is culled, layout yields no quads or the rows cannot grow. It
// gets -1 when its bounding sphere is outside the view.
void GatherTexts(App* app, Renderer* renderer, const ViewInfo* info, ViewItem* first, int32_t count) {
    if (!first || count <= 0) return;
    // Cleared so every item that is skipped later keeps count 0 and a null source.
    memset(first, 0, size_t(count) * sizeof(ViewItem));
    const TextRenderer* texts = static_cast<const TextRenderer*>(Component_Items(app, KST_TYPE_TEXT_RENDERER));
    const Entity* entities = Component_Entities(app, KST_TYPE_TEXT_RENDERER);
    int32_t n = std::min(count, Component_ActiveCount(app, KST_TYPE_TEXT_RENDERER));
    if (!renderer || !texts || !entities || n <= 0) return;

    // Sized up front from the total text length, so a view rarely reallocates.
    int64_t total = 0;
    for (int32_t i = 0; i < n; i++) total += int64_t(TextLength(texts[i].text));
    // The first size doubles to 512 once the texts need more than 256 rows. Example: total 300
    // gives 301 needed, starting from 512.
    if (!GrowTo(&renderer->glyph_rows, &renderer->glyph_row_capacity, total + 1, total + 1 > 256 ? 512 : 256) ||
        !GrowTo(&renderer->glyph_quads, &renderer->glyph_quad_capacity, 4096, 256))
        return;

    const ViewState& v = renderer->view;
    int32_t running = 0;
    char text[TEXT_RENDERER_TEXT_BYTES];
    for (int32_t i = 0; i < n; i++) {
        const TextRenderer& t = texts[i];
        Entity entity = entities[i];
        uint32_t slot = Entity_SlotOf(entity);
        ViewItem& item = first[i];
        item.kind = DRAW_ENTRY_TEXT;
        item.type = DRAW_TYPE_TEXT;
        // The group is read from the table only when world groups exist and the slot lies inside
        // it; otherwise it is 0.
        item.group = v.world_group_count > 0 && slot < v.entity_group_capacity ? int32_t(v.entity_groups[slot]) : 0;
        if (!Font_Found(app, t.font) || LayerCulled(info, entity)) continue;

        // Clamped to one byte short of the buffer, so the terminating NUL always fits.
        size_t length = std::min<size_t>(TextLength(t.text), TEXT_RENDERER_TEXT_BYTES - 1);
        memcpy(text, t.text, length);
        text[length] = 0;
        TextLayoutParams params = {t.font, t.size, t.alignment, t.max_width, t.line_spacing, t.rich_text != 0};
        float lo[2], hi[2];
        int32_t quads = LayoutText(app, &params, text, &renderer->glyph_quads, &renderer->glyph_quad_capacity, lo, hi);
        if (quads <= 0) continue;

        // Room for the rows so far plus this text's. If growing fails, this item stays at count 0.
        if (!GrowTo(&renderer->glyph_rows, &renderer->glyph_row_capacity, int64_t(running) + quads + 1, 256))
            continue;
        // The array may have moved: the texts drawn so far lie back to back
        // from its start, in item order.
        int32_t offset = 0;
        // Items with count 0 or -1 own no rows, so they add nothing to the offset.
        for (int32_t k = 0; k < i; k++)
            if (first[k].count > 0) {
                first[k].source = renderer->glyph_rows + offset;
                offset += first[k].count;
            }

        const float* world = Transform_WorldOf(app, slot);
        float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // An entity without a world transform is placed by the identity matrix.
        if (!world) world = identity;
        float center[3], radius;
        TextSphere(world, lo, hi, center, &radius);
        if (!SphereVisible(info, center, radius)) {
            // Running is not advanced, so the next visible text reuses these rows.
            item.count = -1;
            continue;
        }
        GlyphStyle style;
        GlyphStyle_Make(app, t.font, t.color, kWhite, t.outline_color, t.outline_width, &style);
        UIInstance* rows = renderer->glyph_rows + running;
        // glyph_quads is refilled by the next text's layout, so rows must be built now.
        for (int32_t q = 0; q < quads; q++) BuildGlyph(&renderer->glyph_quads[q], world, &style, nullptr, &rows[q]);
        item.count = quads;
        item.source = rows;
        item.texture = int32_t(Font_Texture(app, t.font));
        // The key combines the sorting layer index, order in layer, distance to the sphere center
        // and texture.
        item.key = Render_TransparentKey(LayerIndex(info, t.sorting_layer), t.order_in_layer, Distance(info, center),
                                         uint32_t(item.texture));
        running += quads;
    }
}
