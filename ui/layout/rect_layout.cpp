// Rect layout: every node's frame in its root's space, canvas scaling, the
// world frame of canvases on a plane, RectMask2D clips and stencil depths.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cmath>
#include <cstring>

#include "core/app.h"
#include "render/post/post.h"
#include "ui/layout/layout_kept.h"
#include "ui/layout/ui_layout.h"
#include "world/components/component.h"

// The computation LayoutCameraRoot calls for a pixel-perfect camera. UI_SetPixelPerfectCompute
// replaces it, and passing null puts PixelPerfect_Compute back.
static UIPixelPerfectCompute pixel_perfect_compute = PixelPerfect_Compute;

void UI_SetPixelPerfectCompute(UIPixelPerfectCompute compute) {
    pixel_perfect_compute = compute ? compute : PixelPerfect_Compute;
}

// With scale mode 1, a positive reference resolution and a positive viewport, the width and height
// ratios are blended in log space by match, which is clamped to 0..1. For reference 1920x1080, a
// 3840x1080 viewport and match 0.5, the log2 ratios 1 and 0 give 2^0.5 ≈ 1.414. That result is
// floored at 0.0001. Every other case returns scale_factor, or 1 when scale_factor is not above
// 0.0001.
float UI_CanvasScale(const Canvas* canvas, float width, float height) {
    if (!canvas) return 1.0f;
    const float* ref = canvas->reference_resolution;
    if (canvas->scale_mode == 1 && ref[0] > 0 && ref[1] > 0 && width > 0 && height > 0) {
        float m = std::clamp(canvas->match, 0.0f, 1.0f);
        float s = std::exp2(std::log2(width / ref[0]) * (1 - m) + std::log2(height / ref[1]) * m);
        return s > 0.0001f ? s : 0.0001f;
    }
    return canvas->scale_factor > 0.0001f ? canvas->scale_factor : 1.0f;
}

// Scales the vector to unit length. A vector shorter than 1e-8 becomes zero, so a degenerate axis
// yields zeros rather than NaN.
static void Normalise(float v[3]) {
    float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 1e-8f) {
        for (int i = 0; i < 3; i++) v[i] /= length;
    } else {
        v[0] = v[1] = v[2] = 0;
    }
}

static void Cross(float out[3], const float a[3], const float b[3]) {
    float x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// Translation comes from elements 12..14, forward from the third column and up from the second.
// Both are normalised, so any scale in the matrix drops out. Right is up × forward, and up is then
// rebuilt as forward × right, which keeps the three orthogonal even for a sheared matrix. For the
// identity matrix, right comes out (1,0,0) and up (0,1,0).
void CameraBasis(const float* m, float position[3], float right[3], float up[3], float forward[3]) {
    float column_up[3] = {m[4], m[5], m[6]};
    for (int i = 0; i < 3; i++) {
        position[i] = m[12 + i];
        forward[i] = m[8 + i];
    }
    Normalise(forward);
    float up_length = std::sqrt(column_up[0] * column_up[0] + column_up[1] * column_up[1] + column_up[2] * column_up[2]);
    Normalise(column_up);
    float cosine = column_up[0] * forward[0] + column_up[1] * forward[1] + column_up[2] * forward[2];
    // A zero up column gives a zero right, and therefore a zero rebuilt up as well.
    if (up_length < 1e-8f) {
        right[0] = right[1] = right[2] = 0;
    } else if (std::fabs(cosine) > 0.999f) {
        float sign = forward[1] >= 0 ? 1.0f : -1.0f;  // keeps right's x non-negative
        right[0] = sign * forward[1];
        right[1] = -sign * forward[0];
        right[2] = 0;
        Normalise(right);
    } else {
        Cross(right, column_up, forward);
        Normalise(right);
    }
    Cross(up, forward, right);
}

// The values read for a node that has no RectTransform of its own.
static const RectTransform stretch_rect = {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}};

static const RectTransform* RectValues(const UINode* node) { return node->rect ? node->rect : &stretch_rect; }

// A root laid out outside a node build has no record: it reads zeros, and
// its frame on a plane goes nowhere.
static UIRoot* RecordOf(UINode* node, UIRoot* scratch) {
    if (node->root_record) return node->root_record;
    // Zeroed, so the caller sees a null canvas and no camera, and lays the root out in screen
    // space.
    std::memset(scratch, 0, sizeof *scratch);
    return scratch;
}

// Sizes a camera-drawn root to its viewport in canvas units. Its plane is placed plane_distance in
// front of the camera, centred on the view axis. The world axes are scaled to world units per
// canvas unit.
static void LayoutCameraRoot(UINode* node, UIRoot* root, float screen_width, float screen_height) {
    const Canvas* canvas = root->canvas;
    float x0 = std::max(screen_width * root->viewport[0], 0.0f);
    // Viewport y counts from the bottom, pixel y from the top. Viewport y 0.5 with height 0.5 on a
    // 1080-pixel screen gives y0 = 0, the upper half.
    float y0 = std::max((1 - root->viewport[1] - root->viewport[3]) * screen_height, 0.0f);
    // Clamped so the pixel rectangle ends at the screen's edge.
    float vw = std::min(screen_width - x0, root->viewport[2] * screen_width);
    float vh = std::min(screen_height - y0, root->viewport[3] * screen_height);
    float ortho = root->ortho_size;
    if (root->pixel_perfect) {
        PixelPerfectFrame frame{};
        // On success, the pixel-perfect camera rectangle size and orthographic size replace the
        // viewport's values. On failure, the plain viewport stays.
        if (pixel_perfect_compute(root->pixel_perfect_settings, root->orthographic, x0, y0, vw, vh, &frame)) {
            vw = frame.camera_rect[2];
            vh = frame.camera_rect[3];
            ortho = frame.orthographic_size;
        }
    }
    // Also catches NaN: the comparison fails and the size becomes one pixel.
    if (!(vw >= 1)) vw = 1;
    if (!(vh >= 1)) vh = 1;
    float s = UI_CanvasScale(canvas, vw, vh);
    node->width = vw / s;
    node->height = vh / s;
    // World units per screen pixel at the plane. For a perspective camera with fov 60,
    // plane_distance 10 and vh 1080, this is 2·10·tan 30° / 1080 ≈ 0.0107. An orthographic camera
    // divides its view height, 2·ortho, by the pixel height.
    float d = root->orthographic ? 2 * ortho / vh
                                 : canvas->plane_distance * 2 * std::tan(root->fov * 0.5f * float(M_PI) / 180) / vh;
    // Multiplying by the canvas scale gives world units per canvas unit, which becomes the length
    // of each world axis.
    float units = d * s;
    float position[3], right[3], up[3], forward[3];
    CameraBasis(root->camera_matrix, position, right, up, forward);
    for (int i = 0; i < 3; i++) {
        root->world_x_axis[i] = right[i] * units;
        root->world_y_axis[i] = up[i] * units;
        // Backs off half the canvas width and height from the point on the view axis, so the
        // canvas's middle lies in front of the camera.
        root->world_origin[i] = position[i] + forward[i] * canvas->plane_distance - right[i] * units * node->width / 2 -
                                up[i] * units * node->height / 2;
    }
}

// Lays out a root node. It first resets everything a child would inherit (clip, softness, stencil
// depth) and takes the canvas's sort order, then picks the plane path or the screen path.
static void LayoutRoot(UINode* node, int32_t index, float screen_width, float screen_height, int y_up) {
    UIRoot scratch;
    UIRoot* root = RecordOf(node, &scratch);
    const Canvas* canvas = root->canvas;
    node->root = index;
    node->ancestor_clip_flag = 0;
    std::memset(node->ancestor_softness, 0, sizeof node->ancestor_softness);
    node->stencil_depth = 0;
    node->child_stencil_depth = node->mask ? 1 : 0;
    node->sort_order = canvas ? canvas->sort_order : 0;
    int mode = canvas ? canvas->render_mode : 0;
    // Render mode 2, or mode 1 with a camera, keeps the root in its own canvas units with identity
    // axes and stores the world mapping in the root record. Mode 1 without a camera falls through
    // to screen space.
    if (mode == 2 || (mode == 1 && root->camera)) {
        node->root_space = UI_SPACE_PLANE;
        node->x_axis[0] = 1, node->x_axis[1] = 0;
        node->y_axis[0] = 0, node->y_axis[1] = 1;
        node->origin[0] = node->origin[1] = 0;
        if (mode == 1) {
            LayoutCameraRoot(node, root, screen_width, screen_height);
            return;
        }
        float pivot[2] = {0.5f, 0.5f};
        // Without a RectTransform, the plane canvas is 100 by 100 with a centred pivot.
        node->width = node->height = 100;
        if (node->rect) {
            node->width = node->rect->size_delta[0];
            node->height = node->rect->size_delta[1];
            pivot[0] = node->rect->pivot[0];
            pivot[1] = node->rect->pivot[1];
        }
        const float* m = root->canvas_matrix;
        // The lower-left corner relative to the pivot. A 200x100 canvas with pivot 0.5 gives
        // (-100,-50), so the world origin lies that far from the matrix translation along the
        // matrix's first two columns.
        float px = -node->width * pivot[0], py = -node->height * pivot[1];
        for (int i = 0; i < 3; i++) {
            root->world_x_axis[i] = m[i];
            root->world_y_axis[i] = m[4 + i];
            root->world_origin[i] = m[i] * px + m[4 + i] * py + m[12 + i];
        }
        return;
    }
    // Screen path: the root fills the screen in canvas units, and its axes scale canvas units up
    // to pixels.
    float s = UI_CanvasScale(canvas, screen_width, screen_height);
    node->width = screen_width / s;
    node->height = screen_height / s;
    node->x_axis[0] = s, node->x_axis[1] = 0;
    node->y_axis[0] = 0;
    node->origin[0] = 0;
    if (y_up) {
        node->root_space = UI_SPACE_SCREEN_Y_UP;
        node->y_axis[1] = s;
        node->origin[1] = 0;
    } else {
        node->root_space = UI_SPACE_SCREEN;
        // With screen y pointing down, canvas y still runs up from the bottom edge. For s 2 and a
        // 1080-pixel screen, canvas y 0 maps to pixel 1080 and canvas y 540 maps to pixel 0.
        node->y_axis[1] = -s;
        node->origin[1] = screen_height;
    }
}

// Maps a point given in the node's own canvas units, measured from its lower-left corner, into its
// root's space.
static void MapPoint(const UINode* node, float u, float v, float out[2]) {
    out[0] = node->origin[0] + u * node->x_axis[0] + v * node->y_axis[0];
    out[1] = node->origin[1] + u * node->x_axis[1] + v * node->y_axis[1];
}

// The clip a node's children are drawn with: a RectMask2D's padded
// rectangle (within the node's own clip), or the node's own clip. A root
// passes none on. Computed again for each child of a mask rather than kept
// on every node: few nodes are masks.
static void ChildClip(const UINode* node, int is_root, uint8_t* flag, float box[4], float softness[2]) {
    if (is_root) {
        *flag = 0;
        box[0] = box[1] = box[2] = box[3] = 0;
        softness[0] = softness[1] = 0;
        return;
    }
    *flag = node->ancestor_clip_flag;
    std::memcpy(box, node->ancestor_clip, 4 * sizeof(float));
    std::memcpy(softness, node->ancestor_softness, 2 * sizeof(float));
    const RectMask2D* mask = node->rect_mask;
    if (!mask) return;
    const float* pad = mask->padding;  // left, bottom, right, top
    float corners[4][2];
    // The padded rectangle's four corners in root space. Their bounding box becomes the clip, so a
    // rotated node's whole rectangle is covered.
    MapPoint(node, pad[0], pad[1], corners[0]);
    MapPoint(node, node->width - pad[2], pad[1], corners[1]);
    MapPoint(node, node->width - pad[2], node->height - pad[3], corners[2]);
    MapPoint(node, pad[0], node->height - pad[3], corners[3]);
    float own[4] = {corners[0][0], corners[0][1], corners[0][0], corners[0][1]};
    for (int i = 1; i < 4; i++) {
        own[0] = std::min(own[0], corners[i][0]);
        own[1] = std::min(own[1], corners[i][1]);
        own[2] = std::max(own[2], corners[i][0]);
        own[3] = std::max(own[3], corners[i][1]);
    }
    // Inside an inherited clip the two boxes are intersected, so nested masks can only narrow the
    // clip.
    if (*flag) {
        own[0] = std::max(own[0], box[0]);
        own[1] = std::max(own[1], box[1]);
        own[2] = std::min(own[2], box[2]);
        own[3] = std::min(own[3], box[3]);
    }
    std::memcpy(box, own, sizeof own);
    *flag = 1;
    // Softness is given in canvas units. Scaling by the axis lengths converts it to root-space
    // units: x axis (2,0) with softness 5 gives 10. Negative softness counts as 0.
    softness[0] = std::hypot(node->x_axis[0], node->x_axis[1]) * std::max(mask->softness[0], 0.0f);
    softness[1] = std::hypot(node->y_axis[0], node->y_axis[1]) * std::max(mask->softness[1], 0.0f);
}

// A node counts as a root when it has no parent, or when its parent sits at or after it in the
// list. Layout walks in list order and needs each parent finished first.
static int LaidOutAsRoot(const UINode* nodes, int32_t index) {
    int32_t parent = nodes[index].parent;
    return parent < 0 || parent >= index;
}

// The child's frame from its rectangle values and its parent, an earlier
// node already laid out. Inlined into the layout walks, whose loops over
// thousands of nodes would otherwise spend a good part of it on the call.
[[gnu::always_inline]] static inline void LayoutChild(UINode* nodes, int32_t index, const RectTransform* r) {
    UINode* node = &nodes[index];
    const UINode* parent = &nodes[node->parent];
    // Size is size_delta plus the anchors' share of the parent. Anchors 0.25 to 0.75 on a 400-wide
    // parent, with size_delta -20, give 180.
    node->width = r->size_delta[0] + (r->anchor_max[0] - r->anchor_min[0]) * parent->width;
    node->height = r->size_delta[1] + (r->anchor_max[1] - r->anchor_min[1]) * parent->height;
    // The pivot's position in the parent's units: the pivot's point within the anchor span, plus
    // anchored_position. Anchors 0.25 to 0.75 with pivot 0.5 in a 400-wide parent give 200 +
    // anchored_position.
    float px = parent->width * (r->anchor_min[0] + (r->anchor_max[0] - r->anchor_min[0]) * r->pivot[0]) +
               r->anchored_position[0];
    float py = parent->height * (r->anchor_min[1] + (r->anchor_max[1] - r->anchor_min[1]) * r->pivot[1]) +
               r->anchored_position[1];
    // Nearly every UI node is unrotated: skip the sine and cosine (exact 1 and 0 there).
    float c = 1, s = 0;
    if (node->rotation != 0) {
        float radians = node->rotation * float(M_PI) / 180;
        c = std::cos(radians);
        s = std::sin(radians);
    }
    float sx = node->scale[0], sy = node->scale[1];
    float w = node->width * r->pivot[0], h = node->height * r->pivot[1];
    // The lower-left corner in the parent's units: the pivot minus the scaled, rotated offset from
    // that corner to the pivot.
    float corner_x = px - c * sx * w + s * sy * h;
    float corner_y = py - s * sx * w - c * sy * h;
    for (int i = 0; i < 2; i++) {
        // The child's axes are the parent's axes rotated by the node's angle and scaled, so
        // rotation and scale compound down the tree. The origin is the corner mapped through the
        // parent.
        node->x_axis[i] = sx * (c * parent->x_axis[i] + s * parent->y_axis[i]);
        node->y_axis[i] = sy * (-s * parent->x_axis[i] + c * parent->y_axis[i]);
        node->origin[i] = parent->origin[i] + corner_x * parent->x_axis[i] + corner_y * parent->y_axis[i];
    }
    node->sort_order = parent->sort_order;
    node->root = parent->root;
    node->root_space = parent->root_space;
    // An ordinary parent passes its inherited clip on unchanged. A RectMask2D parent or a root
    // goes through ChildClip instead, which adds the mask's rectangle or clears the clip.
    if (!parent->rect_mask && !LaidOutAsRoot(nodes, node->parent)) {
        node->ancestor_clip_flag = parent->ancestor_clip_flag;
        std::memcpy(node->ancestor_clip, parent->ancestor_clip, sizeof node->ancestor_clip);
        std::memcpy(node->ancestor_softness, parent->ancestor_softness, sizeof node->ancestor_softness);
    } else {
        ChildClip(parent, LaidOutAsRoot(nodes, node->parent), &node->ancestor_clip_flag, node->ancestor_clip,
                  node->ancestor_softness);
    }
    // A deferred node starts a fresh stencil stack, as a root does. Otherwise each Mask raises its
    // children's depth by one, capped at 255.
    if (node->deferred) {
        node->stencil_depth = 0;
        node->child_stencil_depth = node->mask ? 1 : 0;
    } else {
        node->stencil_depth = parent->child_stencil_depth;
        node->child_stencil_depth =
            node->mask && node->stencil_depth < 255 ? uint8_t(node->stencil_depth + 1) : node->stencil_depth;
    }
}

namespace {
// The frame a root's children read; a root's other inputs (screen, canvas,
// camera) are many, so its frame is compared instead.
struct RootFrame {
    float width, height, x_axis[2], y_axis[2], origin[2];
    int32_t sort_order;
    uint8_t root_space, child_stencil_depth;
};
}  // namespace
// LayoutKeptRoot stores the root frame in the record's rectangle values, so the frame must fit
// there.
static_assert(sizeof(RootFrame) <= sizeof(RectTransform), "a root's frame fits the kept values");

// Flags kept with each record. Any change in them, such as the node becoming a root, becoming
// deferred, or gaining or losing a mask, fails the comparison and forces that node's layout.
enum : uint8_t { KEPT_ROOT = 1, KEPT_DEFERRED = 2, KEPT_MASK = 4, KEPT_RECT_MASK = 8 };

// Layouts written outside the kept record (UI_LayoutNodes, UI_LayoutNode):
// each bumps this, and a pass that sees a new value lays out everything.
static std::atomic<uint32_t> outside_layouts{0};

static uint8_t KeptFlags(const UINode* node, int is_root) {
    return uint8_t((is_root ? KEPT_ROOT : 0) | (node->deferred ? KEPT_DEFERRED : 0) | (node->mask ? KEPT_MASK : 0) |
                   (node->rect_mask ? KEPT_RECT_MASK : 0));
}

// The part of the record a child's layout writes and its children read.
static constexpr size_t frame_begin = offsetof(UINode, width);
static constexpr size_t frame_end = offsetof(UINode, ancestor_clip) + sizeof(UINode::ancestor_clip);

// Keeps room for one record per node, at least doubling when it grows. Growing sets the kept count
// to 0, so the pass lays out everything. A failed realloc returns null and keeps the old buffer,
// and the caller then lays out without records.
static UILayoutKept* KeptRecords(UIState* ui, int32_t count) {
    if (count <= ui->layout_kept_capacity) return ui->layout_kept;
    ui->layout_kept_count = 0;
    int32_t capacity = std::max(count, ui->layout_kept_capacity * 2);
    auto* grown = static_cast<UILayoutKept*>(std::realloc(ui->layout_kept, size_t(capacity) * sizeof(UILayoutKept)));
    if (!grown) return nullptr;
    ui->layout_kept = grown;
    ui->layout_kept_capacity = capacity;
    return grown;
}

// Stores what the node was laid out with. `values` is a RectTransform for a child, or a RootFrame
// for a root.
static void KeepInputs(UILayoutKept* k, const UINode* node, const void* values, uint8_t flags) {
    std::memcpy(k->values, values, sizeof k->values);
    k->rotation = node->rotation;
    k->scale[0] = node->scale[0];
    k->scale[1] = node->scale[1];
    k->parent = node->parent;
    k->flags = flags;
}

// Whether the child's inputs are bit for bit those it was last laid out
// with (compared as bytes, so NaN and -0 count as what they are); `same_values`
// when its group already found its rectangle values the same.
static int SameInputs(const UILayoutKept* k, const UINode* node, const RectTransform* values, uint8_t flags,
                      int same_values) {
    // Rectangle values are compared unless same_values says they already matched. Flags, parent,
    // rotation and scale are always compared.
    return k->flags == flags && k->parent == node->parent &&
           (same_values || std::memcmp(k->values, values, sizeof(RectTransform)) == 0) &&
           std::memcmp(&k->rotation, &node->rotation, sizeof k->rotation) == 0 &&
           std::memcmp(k->scale, node->scale, sizeof k->scale) == 0;
}

// Lays out a root as always and records whether its children's view of it changed.
static void LayoutKeptRoot(UINode* nodes, int32_t i, UILayoutKept* k, int full, float screen_width,
                           float screen_height) {
    UINode* node = &nodes[i];
    LayoutRoot(node, i, screen_width, screen_height, 0);
    RootFrame frame;
    // Zeroed first so padding bytes compare equal in the byte comparison below.
    std::memset(&frame, 0, sizeof frame);
    frame.width = node->width;
    frame.height = node->height;
    std::memcpy(frame.x_axis, node->x_axis, sizeof frame.x_axis);
    std::memcpy(frame.y_axis, node->y_axis, sizeof frame.y_axis);
    std::memcpy(frame.origin, node->origin, sizeof frame.origin);
    frame.sort_order = node->sort_order;
    frame.root_space = node->root_space;
    frame.child_stencil_depth = node->child_stencil_depth;
    uint8_t flags = KeptFlags(node, 1);
    // A root counts as unchanged only when its frame bytes, flags and parent all equal the kept
    // ones. A full pass always counts it as changed.
    int same = !full && k->flags == flags && k->parent == node->parent &&
               std::memcmp(k->values, &frame, sizeof frame) == 0;
    std::memset(k->values, 0, sizeof k->values);
    KeepInputs(k, node, &frame, flags);
    // A root with a RectMask2D always reports a change, so its children compute their clips again.
    k->changed = !same || node->rect_mask;
}

// Lays out a child whose inputs or parent changed; its frame is compared
// with the one it had, so that only a real change reaches its children.
static void LayoutKeptChild(UINode* nodes, int32_t i, const RectTransform* values, UILayoutKept* k, uint8_t flags,
                            int full) {
    UINode* node = &nodes[i];
    // The frame bytes are snapshotted only when the comparison can count. Otherwise the node is
    // marked changed outright.
    uint8_t* frame = reinterpret_cast<uint8_t*>(node) + frame_begin;
    uint8_t before[frame_end - frame_begin];
    int32_t root_before = node->root;
    int compare = !full && k->flags == flags && k->parent == node->parent;
    if (compare) std::memcpy(before, frame, sizeof before);
    LayoutChild(nodes, i, values);
    KeepInputs(k, node, values, flags);
    // The root index is checked alongside the frame bytes, since children copy it from this node.
    k->changed = !compare || node->rect_mask || root_before != node->root ||
                 std::memcmp(before, frame, sizeof before) != 0;
}

// Whether the kept records describe this node list at this screen size.
static int KeptHold(const UIState* ui, uint32_t epoch, float screen_width, float screen_height) {
    // An empty record set never holds, so the first pass after a build lays out every node.
    return ui->layout_kept_count > 0 && ui->layout_kept_count == ui->node_count && ui->layout_kept_epoch == epoch &&
           std::memcmp(ui->layout_kept_screen, &screen_width, sizeof screen_width) == 0 &&
           std::memcmp(ui->layout_kept_screen + 1, &screen_height, sizeof screen_height) == 0;
}

// Null unless the records match this node list, screen size and epoch, that is, unless the last
// UI_LayoutNodesDriven pass matches.
const UILayoutKept* UI_LayoutKeptRecords(const UIState* ui, float screen_width, float screen_height) {
    uint32_t epoch = outside_layouts.load(std::memory_order_relaxed);
    return KeptHold(ui, epoch, screen_width, screen_height) ? ui->layout_kept : nullptr;
}

void UI_LayoutNodesDriven(UIState* ui, const RectTransform* driven_values, const uint8_t* driven_bits,
                          float screen_width, float screen_height) {
    UINode* nodes = ui->nodes;
    int32_t node_count = ui->node_count;
    // The epoch is read before the pass and stored after it. An outside layout that runs during
    // the pass therefore leaves the records stale and makes the next pass full.
    uint32_t epoch = outside_layouts.load(std::memory_order_relaxed);
    // A new node list, screen or outside layout: everything is laid out again.
    int full = !KeptHold(ui, epoch, screen_width, screen_height);
    UILayoutKept* kept = node_count > 0 ? KeptRecords(ui, node_count) : nullptr;
    if (!kept) full = 1;
    for (int32_t i = 0; i < node_count; i++) {
        UINode* node = &nodes[i];
        uint8_t bits = driven_bits[i];
        // Only the width, height and position bits stay on the node. The group bits tested below
        // steer this pass alone.
        node->driven_bits = bits & (UI_DRIVEN_WIDTH | UI_DRIVEN_HEIGHT | UI_DRIVEN_POSITION);
        const RectTransform* values = RectValues(node);
        uint8_t settled = 0;
        if (bits) {
            values = &driven_values[i];
            // Most driven rectangles come out as the last frame left them:
            // only a changed one is written, so an unchanged screen dirties
            // no record.
            if (bits & LAYOUT_KEPT_BY_GROUP) {
                settled = 1;
            } else if (node->rect) {
                if (std::memcmp(node->rect, values, sizeof(RectTransform)) != 0)
                    *node->rect = *values;
                else
                    settled = bits & LAYOUT_PLACED_BY_GROUP ? 1 : 0;
            }
        }
        // settled is stored whether or not the node is laid out again below.
        if (kept) kept[i].settled = settled;
        // Roots are laid out on every pass, with or without records.
        if (LaidOutAsRoot(nodes, i)) {
            if (kept)
                LayoutKeptRoot(nodes, i, &kept[i], full, screen_width, screen_height);
            else
                LayoutRoot(node, i, screen_width, screen_height, 0);
            continue;
        }
        if (!kept) {
            LayoutChild(nodes, i, values);
            continue;
        }
        UILayoutKept* k = &kept[i];
        uint8_t flags = KeptFlags(node, 0);
        // A node is skipped only when all of these hold: the pass is not full, its parent reported
        // no change, and its own inputs match. The parent is earlier in the list, so it was
        // already handled this pass. A skipped node keeps its frame from the last pass.
        if (!full && !kept[node->parent].changed && SameInputs(k, node, values, flags, bits & LAYOUT_KEPT_BY_GROUP)) {
            // A skipped RectMask2D node still reports a change, so its children rebuild their
            // clip.
            k->changed = flags & KEPT_RECT_MASK ? 1 : 0;
            continue;
        }
        LayoutKeptChild(nodes, i, values, k, flags, full);
    }
    if (!kept) {
        // With no records, the next pass is full.
        ui->layout_kept_count = 0;
        return;
    }
    // Stamped only after every node is done, so the records describe exactly this list, epoch and
    // screen.
    ui->layout_kept_count = node_count;
    ui->layout_kept_epoch = epoch;
    ui->layout_kept_screen[0] = screen_width;
    ui->layout_kept_screen[1] = screen_height;
}

// Bumping the epoch makes the next UI_LayoutNodesDriven pass full, since this layout writes frames
// the kept records do not describe.
void UI_LayoutNode(UINode* nodes, int32_t i, float screen_width, float screen_height, int y_up) {
    outside_layouts.fetch_add(1, std::memory_order_relaxed);
    if (LaidOutAsRoot(nodes, i))
        LayoutRoot(&nodes[i], i, screen_width, screen_height, y_up);
    else
        LayoutChild(nodes, i, RectValues(&nodes[i]));
}

// Relies on parents preceding children. A node whose parent comes later is laid out as a root.
void UI_LayoutNodes(UINode* nodes, int32_t node_count, float screen_width, float screen_height, int y_up) {
    if (!nodes) return;
    for (int32_t i = 0; i < node_count; i++) UI_LayoutNode(nodes, i, screen_width, screen_height, y_up);
}

// Width and height only, using LayoutChild's formulas. The node's axes, origin, clip and stencil
// depth are left as they were, and the epoch is not bumped.
void UI_LayoutNodeSize(UINode* nodes, int32_t index, float screen_width, float screen_height) {
    UINode* node = &nodes[index];
    if (LaidOutAsRoot(nodes, index)) {
        LayoutRoot(node, index, screen_width, screen_height, 0);
        return;
    }
    const UINode* parent = &nodes[node->parent];
    const RectTransform* r = RectValues(node);
    node->width = r->size_delta[0] + (r->anchor_max[0] - r->anchor_min[0]) * parent->width;
    node->height = r->size_delta[1] + (r->anchor_max[1] - r->anchor_min[1]) * parent->height;
}

// The corners (0,0), (w,0), (w,h) and (0,h) in node units are each mapped through MapPoint, so a
// rotated node yields a rotated quad.
void UI_NodeCorners(const UINode* node, float out[4][2]) {
    MapPoint(node, 0, 0, out[0]);
    MapPoint(node, node->width, 0, out[1]);
    MapPoint(node, node->width, node->height, out[2]);
    MapPoint(node, 0, node->height, out[3]);
}

// Under a plane root with a record, each root-space corner is mapped through the world origin and
// axes. Any other root, including a plane root laid out without a record, gives the root-space
// corners at z 0.
void UI_NodeWorldCorners(const UINode* nodes, int32_t node_index, float out[4][3]) {
    const UINode* node = &nodes[node_index];
    float corners[4][2];
    UI_NodeCorners(node, corners);
    const UINode* root = &nodes[node->root];
    for (int i = 0; i < 4; i++) {
        if (root->root_space == UI_SPACE_PLANE && root->root_record) {
            const UIRoot* plane = root->root_record;
            for (int k = 0; k < 3; k++)
                out[i][k] = plane->world_origin[k] + corners[i][0] * plane->world_x_axis[k] +
                            corners[i][1] * plane->world_y_axis[k];
        } else {
            out[i][0] = corners[i][0];
            out[i][1] = corners[i][1];
            out[i][2] = 0;
        }
    }
}
