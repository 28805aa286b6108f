#pragma once
// Text rendering: the TextRenderer component of world texts, and the calls
// that lay a text out and add its glyph rows and one text entry to a render
// list. Both build one UIInstance per glyph quad.

#include <cstdint>

#include "render/render_rows.h"
#include "world/entity/entity.h"

struct App;
struct RenderList;
struct RenderListHold;
struct UIClip;
struct UIQuadOptions;
struct GlyphQuad;

enum { TEXT_RENDERER_TEXT_BYTES = 4096 };

// Component type 6. Fields are serialized in this order.
struct TextRenderer {
    char text[TEXT_RENDERER_TEXT_BYTES];  // UTF-8, NUL-terminated
    int32_t font;                         // 0: nothing is drawn
    float size;                           // world units per em
    float color[4];
    int32_t alignment;                    // 0 left, 1 centre, 2 right
    float max_width;                      // 0: no wrapping
    float line_spacing;
    float outline_color[4];
    float outline_width;                  // em of the text, used between 0 and 0.125
    uint32_t sorting_layer;
    int32_t order_in_layer;
    uint8_t rich_text;
};

void TextRenderer_OnAdd(App* app, void* record, Entity entity);

// What a caller fills to draw one text through a render list.
struct KST_TextDrawSettings {
    int32_t font;
    const char* text;
    float transform[16];  // column-major; used by the calls without a transform of their own
    float size;           // per em, in the transform's units
    float color[4];
    int32_t alignment;
    float max_width;      // 0: no wrapping
    float line_spacing;   // 0 or less: 1
    float outline_color[4];
    float outline_width;  // em of the text, used between 0 and 0.125
    int32_t sorting_layer;
    int32_t order_in_layer;
    uint8_t layer;        // entity layer for the camera's culling mask; 32 or more: 0
    uint8_t rich_text;
};

// One glyph of a kept line, the part of its row that does not depend on
// the transform: its leaning corner relative to the text's anchor, its
// width and height, and its atlas rectangle as the row holds it (u, v,
// width, height).
struct TextMemoGlyph {
    float corner[2];
    float size[2];
    float uv[4];
};
// A short line as it was placed when a caller (a UI label) last drew it,
// kept between frames so that an unchanged text does not read its glyphs
// again. Keyed on everything the line depends on: the text bytes, the font
// and its generation, the size, alignment, wrapping and rich flags. Zeroed
// it is empty; TextLineMemo_Free lets its storage go.
struct TextLineMemo {
    uint64_t font_generation;  // 0: nothing kept
    int32_t font;
    uint32_t size_bits;
    int32_t alignment;
    uint8_t wrap;
    uint8_t rich;
    uint8_t text_length;
    int32_t quads;
    float lo[2], hi[2];  // the entry's bounds, room for leaning glyphs included
    float half_diagonal;  // half the bounds' diagonal, the sphere's radius before scaling
    float measured[2];    // Font_MeasureEx's width and height of the text
    // The quads' glyphs, then the text's bytes (without its NUL).
    TextMemoGlyph* glyphs;
    int32_t capacity_bytes;
};
void TextLineMemo_Free(TextLineMemo* memo);
// When the memo holds the line of these settings: 1 and the size
// Font_MeasureEx gives its text (with the settings' size, max_width and rich
// flag), else 0. Holds the font with the caller's run, as the adder does.
int TextLineMemo_Measure(App* app, RenderListHold* hold, const TextLineMemo* memo,
                         const KST_TextDrawSettings* settings, float out_size[2]);

// Adders. Screen positions are pixels of the target with y downwards; the
// position is the text's alignment anchor and the middle of its block.
void RenderList_AddText(App* app, RenderList* list, const KST_TextDrawSettings* settings);
void RenderList_AddTextScreen(App* app, RenderList* list, const KST_TextDrawSettings* settings, const float position[2]);
void RenderList_AddTextMatrix(App* app, RenderList* list, const KST_TextDrawSettings* settings,
                              const float* transform, int screen);
void RenderList_AddTextUI(App* app, RenderList* list, const KST_TextDrawSettings* settings, const float* transform,
                          const UIQuadOptions* options);
void RenderList_AddTextUITinted(App* app, RenderList* list, const KST_TextDrawSettings* settings,
                                const float* transform, const UIQuadOptions* options, const float tint[4]);
// The same within a caller's run of adds under one hold of the list's lock.
// A memo (may be null) keeps the text's short line for the next call with it.
void RenderList_AddTextUIHeld(App* app, RenderListHold* hold, const KST_TextDrawSettings* settings,
                              const float* transform, const UIQuadOptions* options, const float tint[4],
                              TextLineMemo* memo = nullptr);
void Render_DrawText(App* app, const KST_TextDrawSettings* settings);
void Render_DrawTextScreen(App* app, const KST_TextDrawSettings* settings, const float position[2]);
void Render_DrawTextMatrixScreen(App* app, const KST_TextDrawSettings* settings, const float* transform);

// The per-text values every glyph row takes.
struct GlyphStyle {
    float color[4];
    float tint[4];
    float outline_color[4];
    float outline_width;    // distance-field units
    float dilation_scale;   // em of the text to distance-field units
};
void GlyphStyle_Make(App* app, int32_t font, const float color[4], const float tint[4], const float outline_color[4],
                     float outline_width, GlyphStyle* out);

struct TextLayoutParams {
    int32_t font;
    float size;
    int32_t alignment;
    float max_width;
    float line_spacing;
    int32_t rich;
};

// Lays a text out into *quads, growing the array when it is too small.
// Returns the quad count, -1 when the array cannot grow. An array equal to
// `borrowed` (the caller's own, e.g. on its stack) is replaced by a new heap
// array when it must grow, never reallocated.
int32_t LayoutText(App* app, const TextLayoutParams* params, const char* text, GlyphQuad** quads,
                   int32_t* capacity, float out_min[2], float out_max[2], const GlyphQuad* borrowed = nullptr);
// One glyph row: the quad under a column-major transform with its italic
// shear, atlas rectangle, colours and the outline and dilation widths.
void BuildGlyph(const GlyphQuad* quad, const float* transform, const GlyphStyle* style, const UIClip* clip,
                UIInstance* out);
// Bounds of a rich text widened by the room its italic glyphs may lean out
// (any rich text with glyphs, italic or not).
void TextBounds_LeanRoom(int rich, int32_t count, float out_min[2], float out_max[2]);
// Bounding sphere of laid-out text bounds under a transform.
void TextSphere(const float* transform, const float min[2], const float max[2], float center[3], float* radius);
