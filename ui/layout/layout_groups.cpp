// Layout groups and content size fitters. The pass measures every node bottom
// up and sets sizes top down, one axis at a time (x first, so heights see the
// widths the x pass gave), and writes only the nodes' driven rectangles.
//
// The pass works on compact per-node arrays filled in one walk over the
// nodes, which reads only each node's parent and layout index: rectangle
// values are copied and sizes computed only for the nodes the pass reads or
// places (groups, fitters, measured nodes, their ancestors and the groups'
// children), and its axis walks visit only the nodes with a role in it. The
// final layout then reads each node's own RectTransform, or the pass's copy
// where the pass drove it.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "core/app.h"
#include "render/text/font.h"
#include "ui/layout/layout_kept.h"
#include "ui/layout/ui_layout.h"

enum { MAX_GROUP_CHILDREN = 1024, MAX_GRID_CHILDREN = 4096 };
static const int32_t GRID_CAPACITY_LIMIT = 1 << 30;

namespace {

struct Sizes {
    float min[2];
    float preferred[2];
    float flexible[2];
};

// What a node is to the pass, fixed when the arrays are filled.
enum : uint8_t {
    NODE_LINEAR = 1,       // a linear group (and no grid)
    NODE_HORIZONTAL = 2,   // that group's main axis is x
    NODE_GRID = 4,
    NODE_FITTER = 8,
    NODE_ELEMENT = 16,     // has a LayoutElement
    NODE_READ_X = 32,      // somebody reads its measured sizes on x
    NODE_READ_Y = 64,      // ... on y
    NODE_SIZE_READ = 128,  // the pass reads its size: set by MarkSizesRead
};

struct Pass {
    App* app;
    const UIState* ui;
    UINode* nodes;
    int32_t count;
    const LayoutGroup** group;  // the linear group of each node, or null
    Sizes* sizes;
    RectTransform* rects;       // each node's rectangle values: driven or its own
    float (*size)[2];           // each node's current width and height
    int32_t* parent;            // -1 for a node laid out as a root
    int32_t* children;          // groups' layout children, each group's together in child order
    int32_t* child_start;       // where a group's children start in `children`
    int32_t* layout_children;   // how many there are (groups only)
    int32_t* linked;            // the groups' layout children in list order
    int32_t linked_count;
    int32_t* roles;             // the nodes with any flag, in list order
    int32_t role_count;
    int32_t* scratch;  // children of the group being set
    uint8_t* flags;
    uint8_t* driven_bits;
    const UILayoutKept* kept;   // the rect layout's records of the last pass, or null
    UIGroupKept* group_kept;    // by layout record, or null
};

}  // namespace

// What a linear group was last set with. Only an axis the group does not
// control is kept: a controlled child's size comes from measuring it.
struct UIGroupKept {
    LayoutGroup settings;
    int32_t children;
    float set_with[2][4];  // per axis: the group's size, then its min, preferred and flexible on its main axis
    uint8_t flags;
    uint8_t set;           // a bit per axis set last pass with set_with
    uint8_t quiet;         // this pass: the same settings and settled children as last pass
    uint8_t kept_x;        // this pass: the x axis kept
};

static const RectTransform stretch_rect = {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}};

// Counts from float results: NaN and anything below 1 give 1, huge values
// stop at 2^30 instead of an out-of-range conversion.
static int32_t SaturatedCount(double value) {
    if (!(value >= 1)) return 1;
    if (value >= GRID_CAPACITY_LIMIT) return GRID_CAPACITY_LIMIT;
    return int32_t(value);
}

static const UINodeLayout* LayoutOf(const Pass* pass, int32_t index) {
    return UI_NodeLayoutOf(pass->ui, &pass->nodes[index]);
}

static int IgnoresLayout(const UINodeLayout* layout) {
    return layout->layout_element && layout->layout_element->ignore_layout;
}

static const LayoutGroup* LinearGroup(const UINodeLayout* layout) {
    if (layout->grid_group) return nullptr;
    return layout->horizontal_group ? layout->horizontal_group : layout->vertical_group;
}

static float AlignmentFactor(int32_t alignment, int axis) {
    return axis == 0 ? float(alignment % 3) * 0.5f : float(alignment / 3) * 0.5f;
}

static float PaddingSum(const float padding[4], int axis) {
    return axis == 0 ? padding[0] + padding[1] : padding[2] + padding[3];
}

static int Controls(const LayoutGroup* group, int axis) {
    return axis == 0 ? group->control_child_width : group->control_child_height;
}

// A linear group's settings on one axis, read once for all its children.
// Its layout children are its children in the hierarchy, so their current
// sizes follow from its own.
struct GroupAxis {
    const Pass* pass;
    int axis;
    int controlled;
    int expand;
    int use_scale;
    float size;
};

static GroupAxis GroupAxisOf(const Pass* pass, const LayoutGroup* group, int32_t index, int axis) {
    GroupAxis g;
    g.pass = pass;
    g.axis = axis;
    g.controlled = Controls(group, axis);
    g.expand = axis == 0 ? group->child_force_expand_width : group->child_force_expand_height;
    g.use_scale = axis == 0 ? group->use_child_scale_width : group->use_child_scale_height;
    g.size = pass->size[index][g.axis];
    return g;
}

static float ChildScale(const GroupAxis* g, int32_t child) {
    return g->use_scale ? g->pass->nodes[child].scale[g->axis] : 1.0f;
}

// The child's current size on the axis: its rectangle values (undriven on
// this axis so far) and its parent's size.
static float ChildCurrentSize(const GroupAxis* g, int32_t child) {
    const RectTransform* r = &g->pass->rects[child];
    return r->size_delta[g->axis] + (r->anchor_max[g->axis] - r->anchor_min[g->axis]) * g->size;
}

// A child's sizes on the axis as its group sees them, before scaling;
// `current` is its current size, read only when the group does not control it.
static void ChildSizes(const GroupAxis* g, int32_t child, float current, float out[3]) {
    if (g->controlled) {
        const Sizes* s = &g->pass->sizes[child];
        out[0] = s->min[g->axis];
        out[1] = s->preferred[g->axis];
        out[2] = s->flexible[g->axis];
    } else {
        out[0] = out[1] = current;
        out[2] = 0;
    }
    if (g->expand) out[2] = std::max(out[2], 1.0f);
}

static void MeasureLeaf(const Pass* pass, int32_t index, int axis, float* preferred) {
    const UINode* node = &pass->nodes[index];
    float best = 0;
    if (node->image && node->image->sprite) {
        if (const Sprite* sprite = Sprite_GetDraw(pass->app, uint32_t(node->image->sprite))) {
            float per_unit = sprite->pixels_per_unit > 0 ? 100.0f / sprite->pixels_per_unit : 1.0f;
            float pixels = node->image->type == 1 ? sprite->border[axis] + sprite->border[axis + 2]
                                                  : (axis == 0 ? sprite->width : sprite->height);
            best = std::max(best, per_unit * pixels);
        }
    }
    if (node->text && node->text->font) {
        const UIText* t = node->text;
        float size = t->font_size >= 1 ? t->font_size : 1;
        float wrap_width = axis == 1 && t->wrap ? pass->size[index][0] : 0;
        TextSize measured = Font_MeasureEx(pass->app, t->font, t->text, size, wrap_width, t->line_spacing, t->rich_text);
        best = std::max(best, axis == 0 ? measured.width : measured.height);
    }
    *preferred = best;
}

static void MeasureGrid(const Pass* pass, int32_t index, int axis, float out[3]) {
    const GridLayoutGroup* g = LayoutOf(pass, index)->grid_group;
    double n = pass->layout_children[index];
    double k = std::max(g->constraint_count, 1);
    double cell = g->cell_size[axis] + g->spacing[axis];
    double pad = PaddingSum(g->padding, axis);
    double lines_min, lines_preferred;
    if (axis == 0) {
        if (g->constraint == 1) {
            lines_min = lines_preferred = k;
        } else if (g->constraint == 2) {
            lines_min = lines_preferred = std::ceil(n / k - 0.001);
        } else {
            lines_min = 1;
            lines_preferred = std::ceil(std::sqrt(n));
        }
    } else {
        if (g->constraint == 1) {
            lines_min = std::ceil(n / k - 0.001);
        } else if (g->constraint == 2) {
            lines_min = k;
        } else {
            double step = double(g->cell_size[0]) + g->spacing[0];
            int32_t columns =
                step > 0 ? SaturatedCount(std::floor((pass->size[index][0] - PaddingSum(g->padding, 0) + g->spacing[0] + 0.001) / step))
                         : 1;
            lines_min = std::ceil(n / columns);
        }
        lines_preferred = lines_min;
    }
    out[0] = float(pad + lines_min * cell - g->spacing[axis]);
    out[1] = float(pad + lines_preferred * cell - g->spacing[axis]);
    out[2] = 0;
}

static void MeasureGroup(const Pass* pass, int32_t index, const LayoutGroup* group, int axis, float out[3]) {
    int main_axis = pass->flags[index] & NODE_HORIZONTAL ? 0 : 1;
    float pad = PaddingSum(group->padding, axis);
    float spacing = group->spacing;
    GroupAxis g = GroupAxisOf(pass, group, index, axis);
    out[0] = out[1] = pad;
    out[2] = 0;
    int32_t n = pass->layout_children[index];
    const int32_t* children = pass->children + pass->child_start[index];
    for (int32_t k = 0; k < n; k++) {
        int32_t c = children[k];
        float child[3];
        ChildSizes(&g, c, g.controlled ? 0.0f : ChildCurrentSize(&g, c), child);
        float scale = ChildScale(&g, c);
        for (float& v : child) v *= scale;
        if (axis == main_axis) {
            out[0] += child[0] + spacing;
            out[1] += child[1] + spacing;
            out[2] += child[2];
        } else {
            out[0] = std::max(out[0], child[0] + pad);
            out[1] = std::max(out[1], child[1] + pad);
            out[2] = std::max(out[2], child[2]);
        }
    }
    if (n > 0 && axis == main_axis) {
        out[0] -= spacing;
        out[1] -= spacing;
    }
    out[1] = std::max(out[0], out[1]);
}

static void CalcAxis(Pass* pass, int axis) {
    uint8_t read = axis == 0 ? NODE_READ_X : NODE_READ_Y;
    for (int32_t k = pass->role_count - 1; k >= 0; k--) {
        int32_t i = pass->roles[k];
        uint8_t flags = pass->flags[i];
        // A linear group reads its own totals, and only on its main axis;
        // only a controlling group or a fitter (the read flags) reads
        // anybody else's: the rest are never looked at.
        int main_axis = (flags & NODE_LINEAR) && (axis == 0) == ((flags & NODE_HORIZONTAL) != 0);
        if (!(flags & read) && !main_axis) continue;
        float v[3] = {0, 0, 0};
        if (flags & NODE_GRID)
            MeasureGrid(pass, i, axis, v);
        else if (flags & NODE_LINEAR)
            MeasureGroup(pass, i, pass->group[i], axis, v);
        else if (flags & read)
            MeasureLeaf(pass, i, axis, &v[1]);
        if (flags & NODE_ELEMENT) {
            const LayoutElement* e = LayoutOf(pass, i)->layout_element;
            float set[3] = {axis == 0 ? e->min_width : e->min_height, axis == 0 ? e->preferred_width : e->preferred_height,
                            axis == 0 ? e->flexible_width : e->flexible_height};
            for (int k = 0; k < 3; k++)
                if (set[k] >= 0) v[k] = set[k];
        }
        Sizes* s = &pass->sizes[i];
        s->min[axis] = v[0];
        s->preferred[axis] = std::max(v[1], v[0]);
        s->flexible[axis] = v[2];
    }
}

// Anchors the child to its parent's top-left corner and sets its position
// (and its size when controlled) on the axis. The child's rectangle values
// already start from its RectTransform (or the stretch rectangle), so making
// it driven is only its bits.
static void PlaceChild(Pass* pass, int32_t child, int axis, float position, float size, float scale, int controlled) {
    RectTransform* r = &pass->rects[child];
    r->anchor_min[0] = r->anchor_max[0] = 0;
    r->anchor_min[1] = r->anchor_max[1] = 1;
    if (controlled)
        r->size_delta[axis] = size;
    else
        size = r->size_delta[axis];
    if (axis == 0)
        r->anchored_position[0] = position + size * r->pivot[0] * scale;
    else
        r->anchored_position[1] = -position - size * (1 - r->pivot[1]) * scale;
    pass->driven_bits[child] |= uint8_t(LAYOUT_PLACED_BY_GROUP | (axis == 0 ? UI_DRIVEN_WIDTH | UI_DRIVEN_POSITION
                                                                          : UI_DRIVEN_HEIGHT | UI_DRIVEN_POSITION));
}

static int32_t CollectChildren(Pass* pass, int32_t index, int32_t limit) {
    int32_t n = std::min(pass->layout_children[index], limit);
    std::copy(pass->children + pass->child_start[index], pass->children + pass->child_start[index] + n, pass->scratch);
    return n;
}

static void GroupSetAll(Pass* pass, int32_t index, const LayoutGroup* group, int axis) {
    int32_t n = CollectChildren(pass, index, MAX_GROUP_CHILDREN);
    if (group->reverse_arrangement) std::reverse(pass->scratch, pass->scratch + n);
    GroupAxis g = GroupAxisOf(pass, group, index, axis);
    float S = g.size;
    float pad = PaddingSum(group->padding, axis);
    float start = axis == 0 ? group->padding[0] : group->padding[2];
    float align = AlignmentFactor(group->child_alignment, axis);
    float spacing = group->spacing;
    int controlled = g.controlled;
    int main_axis = pass->flags[index] & NODE_HORIZONTAL ? 0 : 1;
    if (axis == main_axis) {
        const Sizes* total = &pass->sizes[index];
        float min = total->min[axis], preferred = total->preferred[axis], flexible = total->flexible[axis];
        float pos = start, multiplier = 0;
        if (S - preferred > 0) {
            if (flexible == 0)
                pos = start + (S - preferred) * align;
            else
                multiplier = (S - preferred) / flexible;
        }
        float lerp = min == preferred ? 0 : std::clamp((S - min) / (preferred - min), 0.0f, 1.0f);
        for (int32_t k = 0; k < n; k++) {
            int32_t child = pass->scratch[k];
            float current = controlled ? 0.0f : ChildCurrentSize(&g, child);
            float c[3];
            ChildSizes(&g, child, current, c);
            float size = c[0] + (c[1] - c[0]) * lerp + c[2] * multiplier;
            float scale = ChildScale(&g, child);
            float at = controlled ? pos : pos + (size - current) * align;
            PlaceChild(pass, child, axis, at, size, scale, controlled);
            pos += size * scale + spacing;
        }
        return;
    }
    float inner = S - pad;
    for (int32_t k = 0; k < n; k++) {
        int32_t child = pass->scratch[k];
        float current = controlled ? 0.0f : ChildCurrentSize(&g, child);
        float c[3];
        ChildSizes(&g, child, current, c);
        float limit = c[2] > 0 ? S : c[1];
        float required = inner < c[0] ? c[0] : std::min(inner, limit);
        float scale = ChildScale(&g, child);
        float offset = start + (S - (required * scale + pad)) * align;
        float at = controlled ? offset : offset + (required - current) * align;
        PlaceChild(pass, child, axis, at, required, scale, controlled);
    }
}

// Whether the group's children each sit where its last pass put them, with
// the same rectangle values and scale: then, with the group's settings,
// size and totals the same too, setting it again would write nothing new.
static int ChildrenSettled(const Pass* pass, int32_t index, int32_t n) {
    const int32_t* children = pass->children + pass->child_start[index];
    for (int32_t k = 0; k < n; k++) {
        int32_t c = children[k];
        const UILayoutKept* kept = &pass->kept[c];
        if (!kept->settled || kept->parent != index ||
            std::memcmp(kept->values, &pass->rects[c], sizeof(RectTransform)) != 0 ||
            std::memcmp(kept->scale, pass->nodes[c].scale, sizeof kept->scale) != 0)
            return 0;
    }
    return 1;
}

static UIGroupKept* GroupKeptOf(const Pass* pass, int32_t index) {
    return pass->group_kept ? &pass->group_kept[pass->nodes[index].layout - 1] : nullptr;
}

// Which linear groups are as their last pass left them, before any axis is set.
static void FindQuietGroups(Pass* pass) {
    if (!pass->group_kept) return;
    for (int32_t k = 0; k < pass->role_count; k++) {
        int32_t i = pass->roles[k];
        uint8_t flags = pass->flags[i] & (NODE_LINEAR | NODE_HORIZONTAL | NODE_GRID);
        if (flags != NODE_LINEAR && flags != (NODE_LINEAR | NODE_HORIZONTAL)) continue;
        UIGroupKept* kept = GroupKeptOf(pass, i);
        const LayoutGroup* group = pass->group[i];
        int32_t n = pass->layout_children[i];
        kept->quiet = pass->kept && kept->set == 3 && kept->flags == flags && kept->children == n &&
                      n <= MAX_GROUP_CHILDREN && std::memcmp(&kept->settings, group, sizeof *group) == 0 &&
                      ChildrenSettled(pass, i, n);
        kept->settings = *group;
        kept->children = n;
        kept->flags = flags;
        kept->set = 0;
        kept->kept_x = 0;
    }
}

// Sets the group's children on the axis, or only gives them their driven
// bits when the group is quiet and its size and totals on the axis are bit
// for bit those it was last set with (the y axis only after a kept x axis).
static void GroupSet(Pass* pass, int32_t index, const LayoutGroup* group, int axis) {
    UIGroupKept* kept = GroupKeptOf(pass, index);
    int main_axis = pass->flags[index] & NODE_HORIZONTAL ? 0 : 1;
    const Sizes* totals = &pass->sizes[index];
    float with[4] = {pass->size[index][axis], 0, 0, 0};
    if (axis == main_axis) {  // the other axis's totals are not measured unless somebody reads them
        with[1] = totals->min[axis];
        with[2] = totals->preferred[axis];
        with[3] = totals->flexible[axis];
    }
    if (kept && kept->quiet && !Controls(group, axis) && (axis == 0 || kept->kept_x) &&
        std::memcmp(with, kept->set_with[axis], sizeof with) == 0) {
        // Kept on y means kept on both axes.
        int driven = axis == 0 ? UI_DRIVEN_WIDTH | UI_DRIVEN_POSITION
                               : int(LAYOUT_KEPT_BY_GROUP) | UI_DRIVEN_HEIGHT | UI_DRIVEN_POSITION;
        uint8_t bits = uint8_t(LAYOUT_PLACED_BY_GROUP | driven);
        const int32_t* children = pass->children + pass->child_start[index];
        for (int32_t k = 0; k < pass->layout_children[index]; k++) pass->driven_bits[children[k]] |= bits;
        kept->set |= uint8_t(1 << axis);
        if (axis == 0) kept->kept_x = 1;
        return;
    }
    GroupSetAll(pass, index, group, axis);
    if (!kept) return;
    std::memcpy(kept->set_with[axis], with, sizeof with);
    kept->set |= uint8_t(1 << axis);
}

static void GridSet(Pass* pass, int32_t index, int axis) {
    const GridLayoutGroup* g = LayoutOf(pass, index)->grid_group;
    int32_t n = CollectChildren(pass, index, MAX_GRID_CHILDREN);
    float cx = g->cell_size[0], cy = g->cell_size[1], gx = g->spacing[0], gy = g->spacing[1];
    if (axis == 0) {
        for (int32_t k = 0; k < n; k++) {
            RectTransform* r = &pass->rects[pass->scratch[k]];
            r->anchor_min[0] = r->anchor_max[0] = 0;
            r->anchor_min[1] = r->anchor_max[1] = 1;
            r->size_delta[0] = cx;
            pass->driven_bits[pass->scratch[k]] |= UI_DRIVEN_WIDTH | UI_DRIVEN_POSITION;
        }
        return;
    }
    if (n == 0) return;
    float ph = PaddingSum(g->padding, 0), pv = PaddingSum(g->padding, 1);
    float width = pass->size[index][0], height = pass->size[index][1];
    int64_t k = std::max(g->constraint_count, 1);
    int64_t X, Y;
    if (g->constraint == 1) {
        X = k;
        Y = n > k ? (n + k - 1) / k : 1;
    } else if (g->constraint == 2) {
        Y = k;
        X = n > k ? (n + k - 1) / k : 1;
    } else {
        double step_x = double(cx) + gx, step_y = double(cy) + gy;
        X = step_x > 0 ? SaturatedCount(std::floor((width - ph + gx + 0.001) / step_x)) : GRID_CAPACITY_LIMIT;
        Y = step_y > 0 ? SaturatedCount(std::floor((height - pv + gy + 0.001) / step_y)) : GRID_CAPACITY_LIMIT;
    }
    int rows_first = g->start_axis == 0;
    int64_t per_main = rows_first ? X : Y;
    int64_t columns, rows;
    if (rows_first) {
        columns = std::min<int64_t>(X, n);
        rows = std::min<int64_t>(Y, (n + X - 1) / X);
    } else {
        rows = std::min<int64_t>(Y, n);
        columns = std::min<int64_t>(X, (n + Y - 1) / Y);
    }
    float required_w = float(columns) * cx + float(columns - 1) * gx;
    float required_h = float(rows) * cy + float(rows - 1) * gy;
    float start_x = g->padding[0] + (width - (required_w + ph)) * AlignmentFactor(g->child_alignment, 0);
    float start_y = g->padding[2] + (height - (required_h + pv)) * AlignmentFactor(g->child_alignment, 1);
    for (int32_t i = 0; i < n; i++) {
        int64_t column = rows_first ? i % per_main : i / per_main;
        int64_t row = rows_first ? i / per_main : i % per_main;
        if (g->start_corner % 2 != 0) column = columns - 1 - column;
        if (g->start_corner == 2 || g->start_corner == 3) row = rows - 1 - row;
        RectTransform* r = &pass->rects[pass->scratch[i]];
        r->anchor_min[0] = r->anchor_max[0] = 0;
        r->anchor_min[1] = r->anchor_max[1] = 1;
        r->size_delta[0] = cx;
        r->size_delta[1] = cy;
        r->anchored_position[0] = start_x + float(column) * (cx + gx) + cx * r->pivot[0];
        r->anchored_position[1] = -(start_y + float(row) * (cy + gy)) - (1 - r->pivot[1]) * cy;
        pass->driven_bits[pass->scratch[i]] = UI_DRIVEN_WIDTH | UI_DRIVEN_HEIGHT | UI_DRIVEN_POSITION;
    }
}

static void SetAxis(Pass* pass, int axis) {
    for (int32_t k = 0; k < pass->role_count; k++) {
        int32_t i = pass->roles[k];
        uint8_t flags = pass->flags[i];
        // Nobody in the pass reads the node's size (the final layout
        // computes its own), so it is not set.
        if (!(flags & NODE_SIZE_READ)) continue;
        int32_t parent = pass->parent[i];
        if (parent >= 0) {
            float parent_size = pass->size[parent][axis];
            RectTransform* r = &pass->rects[i];
            if (flags & NODE_FITTER) {
                const ContentSizeFitter* fitter = LayoutOf(pass, i)->fitter;
                int32_t fit = axis == 0 ? fitter->horizontal_fit : fitter->vertical_fit;
                uint8_t bit = axis == 0 ? UI_DRIVEN_WIDTH : UI_DRIVEN_HEIGHT;
                if (fit != 0 && !(pass->driven_bits[i] & bit)) {
                    const Sizes* s = &pass->sizes[i];
                    float wanted = fit == 1 ? s->min[axis] : s->preferred[axis];
                    pass->driven_bits[i] |= bit;
                    r->size_delta[axis] = wanted - parent_size * (r->anchor_max[axis] - r->anchor_min[axis]);
                }
            }
            pass->size[i][axis] = (r->anchor_max[axis] - r->anchor_min[axis]) * parent_size + r->size_delta[axis];
        }
        if (flags & NODE_GRID)
            GridSet(pass, i, axis);
        else if (flags & NODE_LINEAR)
            GroupSet(pass, i, pass->group[i], axis);
    }
}

// The groups' kept records, one per layout record; new ones hold nothing.
// Null without the memory: every group is then set.
static UIGroupKept* GroupKeptRecords(UIState* ui) {
    int32_t count = ui->node_layout_count;
    if (count <= ui->group_kept_capacity) return ui->group_kept;
    int32_t capacity = std::max(count, ui->group_kept_capacity * 2);
    auto* grown = static_cast<UIGroupKept*>(std::realloc(ui->group_kept, size_t(capacity) * sizeof(UIGroupKept)));
    if (!grown) {  // records missing a pass would be stale: start again from none
        std::free(ui->group_kept);
        ui->group_kept = nullptr;
        ui->group_kept_capacity = 0;
        return nullptr;
    }
    std::memset(grown + ui->group_kept_capacity, 0, size_t(capacity - ui->group_kept_capacity) * sizeof(UIGroupKept));
    ui->group_kept = grown;
    ui->group_kept_capacity = capacity;
    return grown;
}

// The pass's arrays in one block: pointers first, then the float records,
// then the int32 and byte arrays, so each keeps its alignment.
static size_t PassBytes(size_t n) {
    return n * (sizeof(const LayoutGroup*) + sizeof(Sizes) + sizeof(RectTransform) + 2 * sizeof(float) +
                7 * sizeof(int32_t) + 2 * sizeof(uint8_t));
}

static void PlacePassArrays(Pass* pass, uint8_t* block, size_t n) {
    pass->group = reinterpret_cast<const LayoutGroup**>(block);
    block += n * sizeof(const LayoutGroup*);
    pass->sizes = reinterpret_cast<Sizes*>(block);
    block += n * sizeof(Sizes);
    pass->rects = reinterpret_cast<RectTransform*>(block);
    block += n * sizeof(RectTransform);
    pass->size = reinterpret_cast<float(*)[2]>(block);
    block += n * 2 * sizeof(float);
    int32_t* ints = reinterpret_cast<int32_t*>(block);
    pass->parent = ints;
    pass->children = ints + n;
    pass->child_start = ints + 2 * n;
    pass->linked = ints + 3 * n;
    pass->layout_children = ints + 4 * n;
    pass->scratch = ints + 5 * n;
    pass->roles = ints + 6 * n;
    block += n * 7 * sizeof(int32_t);
    pass->flags = block;
    pass->driven_bits = block + n;
}

// One walk over the nodes: their flags, parents and the groups' layout
// children (with a copy of each child's rectangle values, which its group
// places). Reads a node's layout record only when it has one. Returns
// whether any node has a group or a fitter.
static int FillPassArrays(Pass* pass) {
    std::fill(pass->driven_bits, pass->driven_bits + pass->count, uint8_t(0));
    pass->linked_count = 0;
    uint8_t any = 0;
    for (int32_t i = 0; i < pass->count; i++) {
        const UINode* node = &pass->nodes[i];
        int32_t p = node->parent;
        if (p >= i) p = -1;  // laid out as a root
        const UINodeLayout* layout = &ui_no_node_layout;
        const LayoutGroup* group = nullptr;
        uint8_t flags = 0;
        if (node->layout) {
            layout = UI_NodeLayoutOf(pass->ui, node);
            group = LinearGroup(layout);
            if (layout->grid_group) flags |= NODE_GRID;
            if (group) flags |= uint8_t(NODE_LINEAR | (layout->horizontal_group ? NODE_HORIZONTAL : 0));
            if (layout->fitter) flags |= NODE_FITTER | NODE_READ_X | NODE_READ_Y;
            if (layout->layout_element) flags |= NODE_ELEMENT;
            any |= flags;
            if (flags & (NODE_LINEAR | NODE_GRID)) pass->layout_children[i] = 0;
        }
        if (p >= 0 && (pass->flags[p] & (NODE_LINEAR | NODE_GRID))) {
            // A leaf's measured sizes matter to a linear parent only on the
            // axes where it controls its children's size.
            if (const LayoutGroup* parent_group = pass->group[p]) {
                if (Controls(parent_group, 0)) flags |= NODE_READ_X;
                if (Controls(parent_group, 1)) flags |= NODE_READ_Y;
            }
            if (!IgnoresLayout(layout)) {
                pass->linked[pass->linked_count++] = i;
                pass->layout_children[p]++;
                pass->rects[i] = node->rect ? *node->rect : stretch_rect;
            }
        }
        pass->group[i] = group;
        pass->flags[i] = flags;
        pass->parent[i] = p;
    }
    return (any & (NODE_LINEAR | NODE_GRID | NODE_FITTER)) != 0;
}

// The nodes with a role in the pass, in list order, and the current sizes
// (the rect layout's size step) of those whose size the pass reads: a root
// is laid out whole; any other node's size follows from its rectangle
// values (undriven now) and its parent's size, which is read too.
static void StartRoles(Pass* pass, float screen_width, float screen_height) {
    pass->role_count = 0;
    for (int32_t i = 0; i < pass->count; i++) {
        uint8_t flags = pass->flags[i];
        if (!flags) continue;
        pass->roles[pass->role_count++] = i;
        if (!(flags & NODE_SIZE_READ)) continue;
        const UINode* node = &pass->nodes[i];
        RectTransform* r = &pass->rects[i];
        *r = node->rect ? *node->rect : stretch_rect;
        int32_t p = pass->parent[i];
        if (p < 0) {
            UI_LayoutNodeSize(pass->nodes, i, screen_width, screen_height);
            pass->size[i][0] = node->width;
            pass->size[i][1] = node->height;
        } else {
            pass->size[i][0] = r->size_delta[0] + (r->anchor_max[0] - r->anchor_min[0]) * pass->size[p][0];
            pass->size[i][1] = r->size_delta[1] + (r->anchor_max[1] - r->anchor_min[1]) * pass->size[p][1];
        }
    }
}

// Each group's layout children side by side, so that the axis walks read
// them without following a chain of links (the scratch array is the fill
// cursor here, free until the groups are set).
static void PlaceChildren(Pass* pass) {
    int32_t start = 0;
    for (int32_t k = 0; k < pass->role_count; k++) {
        int32_t i = pass->roles[k];
        if (!(pass->flags[i] & (NODE_LINEAR | NODE_GRID))) continue;
        pass->child_start[i] = pass->scratch[i] = start;
        start += pass->layout_children[i];
    }
    for (int32_t k = 0; k < pass->linked_count; k++) {
        int32_t i = pass->linked[k];
        pass->children[pass->scratch[pass->parent[i]]++] = i;
    }
}

// The block for the pass's arrays, kept on the UI record between frames: a
// screen of thousands of nodes would otherwise map and fault in fresh pages
// every frame.
static uint8_t* PassBlock(UIState* ui, size_t bytes) {
    if (ui->layout_scratch_bytes >= bytes) return ui->layout_scratch;
    std::free(ui->layout_scratch);
    ui->layout_scratch_bytes = 0;
    ui->layout_scratch = static_cast<uint8_t*>(std::malloc(bytes));
    if (ui->layout_scratch) ui->layout_scratch_bytes = bytes;
    return ui->layout_scratch;
}

static void StartPass(Pass* pass, App* app, const UIState* ui, uint8_t* block) {
    *pass = Pass{};
    pass->app = app;
    pass->ui = ui;
    pass->nodes = ui->nodes;
    pass->count = ui->node_count;
    PlacePassArrays(pass, block, size_t(ui->node_count));
}

// The nodes whose sizes the pass reads: groups (their own), fitters and
// measured nodes (their own and their parents'), and the parents of each of
// those, whose sizes theirs follow from.
static void MarkSizesRead(Pass* pass) {
    const uint8_t read = NODE_LINEAR | NODE_GRID | NODE_FITTER | NODE_READ_X | NODE_READ_Y | NODE_SIZE_READ;
    for (int32_t i = pass->count - 1; i >= 0; i--) {
        if (!(pass->flags[i] & read)) continue;
        pass->flags[i] |= NODE_SIZE_READ;
        int32_t p = pass->parent[i];
        if (p >= 0) pass->flags[p] |= NODE_SIZE_READ;
    }
}

static void RunAxes(Pass* pass, float screen_width, float screen_height) {
    MarkSizesRead(pass);
    StartRoles(pass, screen_width, screen_height);
    PlaceChildren(pass);
    FindQuietGroups(pass);
    CalcAxis(pass, 0);
    SetAxis(pass, 0);
    CalcAxis(pass, 1);
    SetAxis(pass, 1);
}

void RunLayoutGroups(App* app, UIState* ui, float screen_width, float screen_height) {
    if (!ui || !ui->nodes) return;
    UINode* nodes = ui->nodes;
    int32_t count = ui->node_count;
    uint8_t* block = count > 0 ? PassBlock(ui, PassBytes(size_t(count))) : nullptr;
    if (!block) {  // nothing to lay out, or no memory for the pass: the groups are skipped
        for (int32_t i = 0; i < count; i++) {
            nodes[i].driven_bits = 0;
            UI_LayoutNode(nodes, i, screen_width, screen_height, 0);
        }
        return;
    }
    // The final layout recomputes every size and root frame, so the pass
    // computes sizes only where it reads them, and its results reach the
    // nodes and their RectTransforms on the layout walk itself.
    Pass pass;
    StartPass(&pass, app, ui, block);
    pass.kept = UI_LayoutKeptRecords(ui, screen_width, screen_height);
    pass.group_kept = GroupKeptRecords(ui);
    if (FillPassArrays(&pass)) RunAxes(&pass, screen_width, screen_height);
    UI_LayoutNodesDriven(ui, pass.rects, pass.driven_bits, screen_width, screen_height);
}
