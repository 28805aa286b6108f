// Emission of the node list: the stencil mask stack, image geometry
// (simple, sliced, filled), text entries, input-field extras and the
// per-entry options.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "core/app.h"
#include "core/memory/zero_record.h"
#include "render/render_list.h"
#include "render/submit/ui_quads.h"
#include "render/text_render/text_render.h"
#include "ui/draw/ui_draw.h"
#include "ui/layout/ui_layout.h"
#include "ui/text_geometry/text_geometry.h"

namespace {

struct MaskArg {
    int mode;
    int32_t order;
};

// The sprite an image draws, its texture's size and its uv rectangle.
struct ImageSource {
    const Sprite* sprite;  // null: nothing to draw
    float tw, th;
    float uv[4];
};

// What one emission resolves once and reuses: the nodes and the assets stay
// unchanged while a list is emitted, so neither result can go stale in it.
struct EmitCache {
    // The last image source resolved, by the image's sprite value.
    int32_t sprite_key;
    int sprite_valid;
    ImageSource source;
    // The last clip rows computed from an ancestor clip alone: nodes under
    // one mask share them.
    int clip_valid;
    int32_t clip_root;
    float clip_box[4];
    float clip_softness[2];
    UIClip clip;
};

struct Emitter {
    App* app;
    RenderList* list;
    // The list's lock over runs of adds: the UI adds twice per button.
    RenderListHold* hold;
    const UINode* nodes;
    int32_t index;  // node being drawn
    EmitCache* cache;
    // The drawn node's root: its node, its record (the canvas, camera, layer
    // and frame on a plane; zeros for a root built outside a node build) and
    // whether it snaps to whole pixels. Set with the node, looked up only
    // when the root changes.
    int32_t root_index;
    const UINode* root;
    const UIRoot* record;
    int pixel_snap;
    // The UI state's text memos by node index; null when the nodes drawn
    // are not its list or the memos cannot grow.
    TextLineMemo* memos;
};

const UIRoot no_root_record = {};

// Makes node `index` the one drawn.
void EnterNode(Emitter* em, int32_t index) {
    em->index = index;
    const int32_t root = em->nodes[index].root;
    if (root == em->root_index) return;
    em->root_index = root;
    em->root = &em->nodes[root];
    em->record = em->root->root_record ? em->root->root_record : &no_root_record;
    em->pixel_snap = em->root->root_space == UI_SPACE_SCREEN && em->record->canvas && em->record->canvas->pixel_perfect;
}

// The three clip rows of the node, or 0 when it is not clipped.
int ClipRecordUncached(const Emitter* em, const UINode* node, UIClip* clip) {
    if (!node->ancestor_clip_flag && !node->clip_to_own_rect) return 0;
    float box[4];
    if (node->clip_to_own_rect) {
        float corners[4][2];
        UI_NodeCorners(node, corners);
        box[0] = box[2] = corners[0][0];
        box[1] = box[3] = corners[0][1];
        for (int i = 1; i < 4; i++) {
            box[0] = std::min(box[0], corners[i][0]);
            box[1] = std::min(box[1], corners[i][1]);
            box[2] = std::max(box[2], corners[i][0]);
            box[3] = std::max(box[3], corners[i][1]);
        }
        if (node->ancestor_clip_flag) {
            box[0] = std::max(box[0], node->ancestor_clip[0]);
            box[1] = std::max(box[1], node->ancestor_clip[1]);
            box[2] = std::min(box[2], node->ancestor_clip[2]);
            box[3] = std::min(box[3], node->ancestor_clip[3]);
        }
    } else {
        std::memcpy(box, node->ancestor_clip, sizeof box);
    }
    std::memset(clip, 0, sizeof *clip);
    float width = box[2] - box[0], height = box[3] - box[1];
    // Also catches NaN: an unusable rectangle clips everything.
    if (!(width > 0.000001f) || !(height > 0.000001f)) {
        clip->clip_u[3] = clip->clip_v[3] = -1;
        return 1;
    }
    clip->clip_soft[0] = node->ancestor_softness[0] / width;
    clip->clip_soft[1] = node->ancestor_softness[1] / height;
    const UINode* root = em->root;
    if (root->root_space != UI_SPACE_PLANE) {
        clip->clip_u[0] = 1 / width;
        clip->clip_u[3] = -box[0] / width;
        clip->clip_v[1] = 1 / height;
        clip->clip_v[3] = -box[1] / height;
        return 1;
    }
    const UIRoot* plane = em->record;
    const float* X = plane->world_x_axis;
    const float* Y = plane->world_y_axis;
    const float* O = plane->world_origin;
    double xx = 0, yy = 0, xy = 0;
    for (int k = 0; k < 3; k++) {
        xx += double(X[k]) * X[k];
        yy += double(Y[k]) * Y[k];
        xy += double(X[k]) * Y[k];
    }
    double det = xx * yy - xy * xy;
    if (!(std::fabs(det) >= 1e-20)) {
        std::memset(clip, 0, sizeof *clip);
        clip->clip_u[3] = clip->clip_v[3] = -1;
        return 1;
    }
    double U[3], V[3], ou = 0, ov = 0;
    for (int k = 0; k < 3; k++) {
        U[k] = (yy * X[k] - xy * Y[k]) / det;
        V[k] = (xx * Y[k] - xy * X[k]) / det;
        ou += O[k] * U[k];
        ov += O[k] * V[k];
    }
    for (int k = 0; k < 3; k++) {
        clip->clip_u[k] = float(U[k] / width);
        clip->clip_v[k] = float(V[k] / height);
    }
    clip->clip_u[3] = float((-ou - box[0]) / width);
    clip->clip_v[3] = float((-ov - box[1]) / height);
    return 1;
}

// The clip rows of a node clipped by its ancestors only depend on the
// ancestor clip, its softness and the root: compared bit for bit, so equal
// inputs (NaN included) give the rows computed before. Returns the rows
// (the cache's, or `clip` filled), null when the node is not clipped: the
// adder copies them before the next node's are made.
const UIClip* ClipRecord(const Emitter* em, const UINode* node, UIClip* clip) {
    if (node->clip_to_own_rect || !node->ancestor_clip_flag)
        return ClipRecordUncached(em, node, clip) ? clip : nullptr;
    EmitCache* cache = em->cache;
    if (!cache->clip_valid || cache->clip_root != node->root ||
        std::memcmp(cache->clip_box, node->ancestor_clip, sizeof cache->clip_box) != 0 ||
        std::memcmp(cache->clip_softness, node->ancestor_softness, sizeof cache->clip_softness) != 0) {
        ClipRecordUncached(em, node, &cache->clip);
        cache->clip_valid = 1;
        cache->clip_root = node->root;
        std::memcpy(cache->clip_box, node->ancestor_clip, sizeof cache->clip_box);
        std::memcpy(cache->clip_softness, node->ancestor_softness, sizeof cache->clip_softness);
    }
    return &cache->clip;
}

void DrawOptions(const Emitter* em, const UINode* node, int32_t node_index, const MaskArg* mask, UIClip* clip,
                 UIQuadOptions* o) {
    std::memset(o, 0, sizeof *o);
    const UINode* root = em->root;
    int32_t order = mask ? mask->order : node_index;
    int mode = mask ? mask->mode : UI_MASK_NONE;
    o->screen = root->root_space == UI_SPACE_SCREEN ? 1 : 0;
    if (root->root_space == UI_SPACE_SCREEN_Y_UP)
        o->order_in_layer = order <= 64000 ? order - 32000 : 32000;
    else
        o->order_in_layer = root->sort_order;
    o->clip = ClipRecord(em, node, clip);
    if (root->root_space == UI_SPACE_PLANE) {
        const UIRoot* plane = em->record;
        o->has_anchor = 1;
        for (int k = 0; k < 3; k++)
            o->anchor[k] = plane->world_origin[k] + plane->world_x_axis[k] * root->width / 2 +
                           plane->world_y_axis[k] * root->height / 2;
        o->anchor_order = order - node->root;
        if (plane->canvas && plane->canvas->render_mode == 1) o->camera = plane->camera;
    }
    o->stencil_ref = mode == UI_MASK_PUSH_SHOWN || mode == UI_MASK_PUSH_HIDDEN ? node->stencil_depth
                                                                              : node->child_stencil_depth;
    o->mask_mode = uint8_t(mode);
}

float SnapCoordinate(float v) { return std::round(v); }

// One axis-aligned extent snapped to whole pixels; a non-empty extent keeps
// at least one pixel in its direction.
void SnapExtent(float* start, float* length) {
    float a = SnapCoordinate(*start), b = SnapCoordinate(*start + *length);
    if (a == b && *length != 0) b = a + (*length > 0 ? 1.0f : -1.0f);
    *start = a;
    *length = b - a;
}

void EmitQuads(const Emitter* em, const UINode* node, int32_t texture, UIQuad* quads, int32_t count,
               const MaskArg* mask, const Image* image) {
    if (count <= 0) return;
    const UINode* root = em->root;
    const UIRoot* record = em->record;
    if (em->pixel_snap) {
        for (int32_t i = 0; i < count; i++) {
            float* q = quads[i].f;
            if (std::fabs(q[UIQUAD_EDGE_A + 1]) > 0.0001f || std::fabs(q[UIQUAD_EDGE_B]) > 0.0001f) continue;
            SnapExtent(&q[UIQUAD_ORIGIN], &q[UIQUAD_EDGE_A]);
            SnapExtent(&q[UIQUAD_ORIGIN + 1], &q[UIQUAD_EDGE_B + 1]);
        }
    } else if (root->root_space == UI_SPACE_PLANE) {
        const float* X = record->world_x_axis;
        const float* Y = record->world_y_axis;
        const float* O = record->world_origin;
        for (int32_t i = 0; i < count; i++) {
            float* q = quads[i].f;
            float ox = q[0], oy = q[1], ax = q[2], ay = q[3], bx = q[4], by = q[5];
            float origin[3], a[3], b[3];
            for (int k = 0; k < 3; k++) {
                origin[k] = O[k] + X[k] * ox + Y[k] * oy;
                a[k] = X[k] * ax + Y[k] * ay;
                b[k] = X[k] * bx + Y[k] * by;
            }
            q[0] = origin[0], q[1] = origin[1], q[UIQUAD_Z] = origin[2];
            q[2] = a[0], q[3] = a[1], q[UIQUAD_Z + 1] = a[2];
            q[4] = b[0], q[5] = b[1], q[UIQUAD_Z + 2] = b[2];
        }
    }
    UIClip clip;
    UIQuadOptions options;
    DrawOptions(em, node, em->index, mask, &clip, &options);
    if (image) options.material = image->material;
    RenderList_AddUIQuadsHeld(em->app, em->hold, texture, quads, count, &options);
}

// A quad over the local rectangle (x, y, w, h) of the node.
void MakeQuad(const UINode* node, float x, float y, float w, float h, const float uv[4], const float color[4],
              UIQuad* out) {
    std::memset(out, 0, sizeof *out);
    float* q = out->f;
    for (int i = 0; i < 2; i++) {
        q[UIQUAD_ORIGIN + i] = node->origin[i] + node->x_axis[i] * x + node->y_axis[i] * y;
        q[UIQUAD_EDGE_A + i] = node->x_axis[i] * w;
        q[UIQUAD_EDGE_B + i] = node->y_axis[i] * h;
    }
    std::memcpy(q + UIQUAD_UV, uv, 4 * sizeof(float));
    std::memcpy(q + UIQUAD_COLOR, color, 4 * sizeof(float));
}

void AspectRect(const UINode* node, const Image* image, float sprite_w, float sprite_h, float rect[4]) {
    rect[0] = rect[1] = 0;
    rect[2] = node->width;
    rect[3] = node->height;
    if (!image->preserve_aspect) return;
    float r = sprite_w / sprite_h;
    if (node->width / node->height <= r) {
        rect[3] = node->width / r;
        rect[1] = (node->height - rect[3]) / 2;
    } else {
        rect[2] = r * node->height;
        rect[0] = (node->width - rect[2]) / 2;
    }
}

// Up to nine pieces; corners shrink together when the node is smaller than
// the borders, and the centre piece stretches.
int32_t SlicedQuads(const UINode* node, const Sprite* sprite, float tw, float th, const float color[4],
                    UIQuad out[9]) {
    const float* border = sprite->border;  // left, bottom, right, top in pixels
    float unit = sprite->pixels_per_unit > 0 ? 100.0f / sprite->pixels_per_unit : 1.0f;
    float left = border[0] * unit, bottom = border[1] * unit, right = border[2] * unit, top = border[3] * unit;
    if (node->width < left + right) {
        float s = node->width / (left + right);
        left *= s;
        right *= s;
    }
    if (node->height < top + bottom) {
        float s = node->height / (top + bottom);
        top *= s;
        bottom *= s;
    }
    float x = sprite->x, y = sprite->y, w = sprite->width, h = sprite->height;
    const float cols[4] = {0, left, node->width - right, node->width};
    const float rows[4] = {0, bottom, node->height - top, node->height};
    const float tex_cols[4] = {x, x + border[0], x + w - border[2], x + w};
    // Texture rows from the bottom of the piece upward, y measured from the top.
    const float tex_rows[4] = {y + h, y + h - border[1], y + border[3], y};
    int32_t count = 0;
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            float qw = cols[c + 1] - cols[c], qh = rows[r + 1] - rows[r];
            if (!(qw > 0) || !(qh > 0)) continue;
            float uv[4] = {tex_cols[c] / tw, tex_rows[r + 1] / th, (tex_cols[c + 1] - tex_cols[c]) / tw,
                           (tex_rows[r] - tex_rows[r + 1]) / th};
            MakeQuad(node, cols[c], rows[r], qw, qh, uv, color, &out[count++]);
        }
    }
    return count;
}

// The sprite an image with that sprite value draws (the white square when it
// has none or it is gone), its texture's size and uv rectangle.
void ResolveImageSource(App* app, int32_t sprite_value, ImageSource* out) {
    uint32_t square = Sprite_Square(app);
    const Sprite* sprite = Sprite_GetDraw(app, sprite_value > 0 ? uint32_t(sprite_value) : square);
    if (!sprite) sprite = Sprite_GetDraw(app, square);
    out->sprite = nullptr;
    if (!sprite || !(sprite->width > 0) || !(sprite->height > 0)) return;
    int tw_i = 0, th_i = 0;
    if (!Texture_Size(app, sprite->texture, &tw_i, &th_i) || tw_i <= 0 || th_i <= 0) tw_i = th_i = 1;
    float tw = float(tw_i), th = float(th_i);
    *out = {sprite, tw, th, {sprite->x / tw, sprite->y / th, sprite->width / tw, sprite->height / th}};
}

// Runs of images share a sprite (every plain button draws the white square):
// the last one resolved is kept for the emission.
const ImageSource* ImageSourceOf(const Emitter* em, int32_t sprite_value) {
    EmitCache* cache = em->cache;
    if (!cache->sprite_valid || cache->sprite_key != sprite_value) {
        ResolveImageSource(em->app, sprite_value, &cache->source);
        cache->sprite_key = sprite_value;
        cache->sprite_valid = 1;
    }
    return &cache->source;
}

void EmitImage(const Emitter* em, const UINode* node, const Image* image, const MaskArg* mask) {
    float color[4];
    for (int i = 0; i < 4; i++) color[i] = image->color[i] * node->tint[i];
    // Negated tests so NaN draws nothing.
    if (!(color[3] > 0.001f) || !(node->width > 0) || !(node->height > 0)) return;
    const ImageSource* source = ImageSourceOf(em, image->sprite);
    const Sprite* sprite = source->sprite;
    if (!sprite) return;
    float tw = source->tw, th = source->th;
    float uv[4] = {source->uv[0], source->uv[1], source->uv[2], source->uv[3]};
    int32_t texture = int32_t(sprite->texture);
    UIQuad quads[9];
    const float* b = sprite->border;
    if (image->type == 1 && b[0] + b[1] + b[2] + b[3] > 0) {
        int32_t count = SlicedQuads(node, sprite, tw, th, color, quads);
        EmitQuads(em, node, texture, quads, count, mask, image);
        return;
    }
    float rect[4];
    AspectRect(node, image, sprite->width, sprite->height, rect);
    if (image->type != 2) {
        MakeQuad(node, rect[0], rect[1], rect[2], rect[3], uv, color, &quads[0]);
        EmitQuads(em, node, texture, quads, 1, mask, image);
        return;
    }
    float a = image->fill_amount;
    if (!(a > 0)) return;
    if (a > 1) a = 1;
    float params[4] = {0, 0, 0, 0};
    if (image->fill_method == 0) {
        float full = rect[2];
        rect[2] *= a;
        float uv_width = uv[2];
        uv[2] *= a;
        if (image->fill_origin == 1) {
            rect[0] += full - rect[2];
            uv[0] += (1 - a) * uv_width;
        }
    } else if (image->fill_method == 1) {
        float full = rect[3];
        rect[3] *= a;
        float uv_height = uv[3];
        uv[3] *= a;
        if (image->fill_origin == 1)
            rect[1] += full - rect[3];
        else
            uv[1] += (1 - a) * uv_height;
    } else if (image->fill_method == 2) {
        params[0] = 1;
        params[1] = a;
        params[2] = float(image->fill_origin & 3);
        params[3] = image->fill_clockwise ? 1.0f : 0.0f;
    }
    MakeQuad(node, rect[0], rect[1], rect[2], rect[3], uv, color, &quads[0]);
    std::memcpy(quads[0].f + UIQUAD_PARAMS, params, sizeof params);
    EmitQuads(em, node, texture, quads, 1, mask, image);
}

void EmitText(const Emitter* em, const UINode* node, const UIText* text, const MaskArg* mask) {
    if (!text->font || !text->text[0] || !(node->tint[3] > 0.001f)) return;
    if (!text->rich_text && !(node->tint[3] * text->color[3] > 0.001f)) return;
    const UINode* root = em->root;
    const UIRoot* record = em->record;
    TextLineMemo* memo = em->memos ? &em->memos[em->index] : nullptr;
    // Every field the adder reads is set (the order fields with the
    // options below); its transform is `m`, given apart.
    KST_TextDrawSettings s;
    s.font = text->font;
    s.text = text->text;
    s.size = text->font_size > 0 ? text->font_size : 1.0f;
    std::memcpy(s.color, text->color, sizeof s.color);
    s.alignment = ((text->alignment % 3) + 3) % 3;
    s.max_width = text->wrap ? node->width : 0.0f;
    s.line_spacing = text->line_spacing;
    std::memcpy(s.outline_color, text->outline_color, sizeof s.outline_color);
    s.outline_width = text->outline_width;
    s.layer = 0;
    s.rich_text = text->rich_text;
    float local[2];
    // A label off the middle row is placed by its height: the line kept
    // from the last frame measures it as laying it out would.
    float measured[2];
    if (text->alignment / 3 != 1 && memo && TextLineMemo_Measure(em->app, em->hold, memo, &s, measured))
        TextAnchorOfSize(node, text, TextSize{measured[0], measured[1]}, local);
    else
        TextAnchor(em->app, node, text, text->text, local, nullptr);
    float anchor[2];
    for (int i = 0; i < 2; i++) anchor[i] = node->origin[i] + node->x_axis[i] * local[0] + node->y_axis[i] * local[1];
    if (em->pixel_snap) {
        anchor[0] = std::round(anchor[0]);
        anchor[1] = std::round(anchor[1]);
    }
    float m[16] = {node->x_axis[0], node->x_axis[1], 0, 0, node->y_axis[0], node->y_axis[1], 0, 0,
                   0, 0, 1, 0, anchor[0], anchor[1], 0, 1};
    if (root->root_space == UI_SPACE_PLANE) {
        const float* X = record->world_x_axis;
        const float* Y = record->world_y_axis;
        const float* O = record->world_origin;
        float normal[3] = {X[1] * Y[2] - X[2] * Y[1], X[2] * Y[0] - X[0] * Y[2], X[0] * Y[1] - X[1] * Y[0]};
        float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        for (int k = 0; k < 3; k++) {
            m[k] = X[k] * node->x_axis[0] + Y[k] * node->x_axis[1];
            m[4 + k] = X[k] * node->y_axis[0] + Y[k] * node->y_axis[1];
            m[8 + k] = length > 1e-8f ? normal[k] / length : 0.0f;
            m[12 + k] = O[k] + X[k] * anchor[0] + Y[k] * anchor[1];
        }
    }
    UIClip clip;
    UIQuadOptions options;
    DrawOptions(em, node, em->index, mask, &clip, &options);
    s.sorting_layer = int32_t(options.sorting_layer);
    s.order_in_layer = options.order_in_layer;
    RenderList_AddTextUIHeld(em->app, em->hold, &s, m, &options, node->tint, memo);
}

// Extras first..end-1 of the node, in entries of at most UI_EXTRAS_PER_ENTRY
// quads so that a long selection keeps every line highlighted.
void EmitExtras(const Emitter* em, const UINode* node, int32_t first, int32_t end) {
    if (!node->extras || first >= end) return;
    const Sprite* square = Sprite_GetDraw(em->app, Sprite_Square(em->app));
    int32_t texture = 0;
    float uv[4] = {0, 0, 1, 1};
    if (square) {
        int tw = 0, th = 0;
        if (!Texture_Size(em->app, square->texture, &tw, &th) || tw <= 0 || th <= 0) tw = th = 1;
        texture = int32_t(square->texture);
        uv[0] = square->x / float(tw);
        uv[1] = square->y / float(th);
        uv[2] = square->width / float(tw);
        uv[3] = square->height / float(th);
    }
    UIQuad quads[UI_EXTRAS_PER_ENTRY];
    while (first < end) {
        int32_t count = std::min<int32_t>(end - first, UI_EXTRAS_PER_ENTRY);
        for (int32_t i = 0; i < count; i++) {
            const float* e = node->extras[first + i].f;
            float color[4];
            for (int c = 0; c < 4; c++) color[c] = e[UIQUAD_COLOR + c] * node->tint[c];
            MakeQuad(node, e[UIQUAD_ORIGIN], e[UIQUAD_ORIGIN + 1], e[UIQUAD_EDGE_A], e[UIQUAD_EDGE_B + 1], uv, color,
                     &quads[i]);
        }
        EmitQuads(em, node, texture, quads, count, nullptr, nullptr);
        first += count;
    }
}

int IsAncestor(const UINode* nodes, int32_t ancestor, int32_t index) {
    for (int32_t p = nodes[index].parent; p >= ancestor && p >= 0; p = nodes[p].parent)
        if (p == ancestor) return 1;
    return 0;
}

// The list's fill state before a node draws, taken only when its root has a
// layer for ApplyLayer to set (on most screens none has).
RenderListMark LayerMark(const Emitter* em) {
    return em->record->layer != 0 ? RenderList_Mark(em->list) : RenderListMark{};
}

void ApplyLayer(const Emitter* em, RenderListMark mark) {
    uint8_t layer = em->record->layer;
    if (layer == 0) return;
    RenderListHold_LetGo(em->hold);  // the Since call takes the lock itself
    RenderList_SetLayerSince(em->list, mark, layer);
}

// The state's text memos, one per node of its list; null when they cannot
// grow. Memos are keyed on what they were made from, so a node list rebuilt
// with other nodes at an index only misses.
TextLineMemo* TextMemosFor(UIState* ui, int32_t node_count) {
    if (ui->text_memo_count < node_count) {
        void* grown = std::realloc(ui->text_memos, size_t(node_count) * sizeof(TextLineMemo));
        if (!grown) return nullptr;
        ui->text_memos = static_cast<TextLineMemo*>(grown);
        std::memset(ui->text_memos + ui->text_memo_count, 0,
                    size_t(node_count - ui->text_memo_count) * sizeof(TextLineMemo));
        ui->text_memo_count = node_count;
    }
    return ui->text_memos;
}

}  // namespace

void UI_EmitNodes(App* app, RenderList* list, const UINode* nodes, int32_t node_count) {
    if (!list || !nodes || node_count <= 0) return;
    EmitCache cache;
    ZeroRecord(&cache);
    RenderListHold hold = RenderListHold_Begin(list);
    TextLineMemo* memos = app && app->ui && nodes == app->ui->nodes ? TextMemosFor(app->ui, node_count) : nullptr;
    Emitter em = {app, list, &hold, nodes, 0, &cache, -1, nullptr, &no_root_record, 0, memos};
    int32_t stack[UI_MASK_STACK_DEPTH];
    int32_t depth = 0;
    for (int32_t j = 0; j <= node_count; j++) {
        while (depth > 0) {
            int32_t top = stack[depth - 1];
            if (j < node_count && !nodes[j].deferred && nodes[top].root == nodes[j].root &&
                IsAncestor(nodes, top, j))
                break;
            depth--;
            const UINode* mask_node = &nodes[top];
            MaskArg pop = {UI_MASK_POP, j - 1};
            EnterNode(&em, top);
            RenderListMark mark = LayerMark(&em);
            if (mask_node->image)
                EmitImage(&em, mask_node, mask_node->image, &pop);
            else if (mask_node->text)
                EmitText(&em, mask_node, mask_node->text, &pop);
            ApplyLayer(&em, mark);
        }
        if (j == node_count) break;
        const UINode* node = &nodes[j];
        if (!node->visible) continue;
        EnterNode(&em, j);
        RenderListMark mark = LayerMark(&em);
        int text_drawn = 0;
        if (node->mask && node->child_stencil_depth > node->stencil_depth) {
            MaskArg push = {node->mask->show_mask_graphic ? UI_MASK_PUSH_SHOWN : UI_MASK_PUSH_HIDDEN, j};
            if (node->image) {
                if (depth >= UI_MASK_STACK_DEPTH) {
                    EmitImage(&em, node, node->image, nullptr);
                } else {
                    EmitImage(&em, node, node->image, &push);
                    stack[depth++] = j;
                }
            } else if (node->text && depth < UI_MASK_STACK_DEPTH) {
                EmitText(&em, node, node->text, &push);
                stack[depth++] = j;
                text_drawn = 1;
            }
        } else if (node->image) {
            EmitImage(&em, node, node->image, nullptr);
        }
        int32_t extras = node->extras ? node->extras_count : 0;
        int32_t under = std::clamp(node->extras_under_text, 0, std::max(extras, 0));
        EmitExtras(&em, node, 0, under);
        if (node->text && !text_drawn) EmitText(&em, node, node->text, nullptr);
        EmitExtras(&em, node, under, extras);
        ApplyLayer(&em, mark);
    }
    RenderListHold_LetGo(&hold);
}
