// Layout groups and content size fitters. The pass measures every node bottom
// up and sets sizes top down, one axis at a time (x first, so heights see the
// widths the x pass gave), and writes only the nodes' driven rectangles.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "assets/asset_database.h"
#include "core/app.h"
#include "render/text/font.h"
#include "ui/layout/ui_layout.h"

enum { MAX_GROUP_CHILDREN = 1024, MAX_GRID_CHILDREN = 4096 };
static const int32_t GRID_CAPACITY_LIMIT = 1 << 30;

namespace {

struct Sizes {
    float min[2];
    float preferred[2];
    float flexible[2];
};

struct Pass {
    App* app;
    UINode* nodes;
    int32_t count;
    Sizes* sizes;
    int32_t* first_child;   // layout children only: ignoring ones are not linked
    int32_t* next_sibling;
    int32_t* last_child;
    int32_t* layout_children;
    int32_t* scratch;  // children of the group being set
};

}  // namespace

static const RectTransform stretch_rect = {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}};

static const RectTransform* RectValues(const UINode* node) {
    if (node->driven_bits) return &node->driven;
    return node->rect ? node->rect : &stretch_rect;
}

// Counts from float results: NaN and anything below 1 give 1, huge values
// stop at 2^30 instead of an out-of-range conversion.
static int32_t SaturatedCount(double value) {
    if (!(value >= 1)) return 1;
    if (value >= GRID_CAPACITY_LIMIT) return GRID_CAPACITY_LIMIT;
    return int32_t(value);
}

static float NodeSize(const UINode* node, int axis) { return axis == 0 ? node->width : node->height; }

static int IgnoresLayout(const UINode* node) { return node->layout_element && node->layout_element->ignore_layout; }

static const LayoutGroup* LinearGroup(const UINode* node) {
    if (node->grid_group) return nullptr;
    return node->horizontal_group ? node->horizontal_group : node->vertical_group;
}

static float AlignmentFactor(int32_t alignment, int axis) {
    return axis == 0 ? float(alignment % 3) * 0.5f : float(alignment / 3) * 0.5f;
}

static float PaddingSum(const float padding[4], int axis) {
    return axis == 0 ? padding[0] + padding[1] : padding[2] + padding[3];
}

static float CurrentSize(const Pass* pass, int32_t index, int axis) {
    const UINode* node = &pass->nodes[index];
    const RectTransform* r = RectValues(node);
    float parent_size = node->parent >= 0 ? NodeSize(&pass->nodes[node->parent], axis) : 0;
    return r->size_delta[axis] + (r->anchor_max[axis] - r->anchor_min[axis]) * parent_size;
}

static int Controls(const LayoutGroup* group, int axis) {
    return axis == 0 ? group->control_child_width : group->control_child_height;
}

static float ChildScale(const LayoutGroup* group, const UINode* child, int axis) {
    int use = axis == 0 ? group->use_child_scale_width : group->use_child_scale_height;
    return use ? child->scale[axis] : 1.0f;
}

// A child's sizes on the axis as its group sees them, before scaling.
static void ChildSizes(const Pass* pass, const LayoutGroup* group, int32_t child, int axis, float out[3]) {
    if (Controls(group, axis)) {
        const Sizes* s = &pass->sizes[child];
        out[0] = s->min[axis];
        out[1] = s->preferred[axis];
        out[2] = s->flexible[axis];
    } else {
        out[0] = out[1] = CurrentSize(pass, child, axis);
        out[2] = 0;
    }
    int expand = axis == 0 ? group->child_force_expand_width : group->child_force_expand_height;
    if (expand) out[2] = std::max(out[2], 1.0f);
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
        float wrap_width = axis == 1 && t->wrap ? node->width : 0;
        TextSize measured = Font_MeasureEx(pass->app, t->font, t->text, size, wrap_width, t->line_spacing, t->rich_text);
        best = std::max(best, axis == 0 ? measured.width : measured.height);
    }
    *preferred = best;
}

static void MeasureGrid(const Pass* pass, int32_t index, int axis, float out[3]) {
    const UINode* node = &pass->nodes[index];
    const GridLayoutGroup* g = node->grid_group;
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
                step > 0 ? SaturatedCount(std::floor((node->width - PaddingSum(g->padding, 0) + g->spacing[0] + 0.001) / step))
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
    int main_axis = pass->nodes[index].horizontal_group ? 0 : 1;
    float pad = PaddingSum(group->padding, axis);
    out[0] = out[1] = pad;
    out[2] = 0;
    int any = 0;
    for (int32_t c = pass->first_child[index]; c >= 0; c = pass->next_sibling[c]) {
        float child[3];
        ChildSizes(pass, group, c, axis, child);
        float scale = ChildScale(group, &pass->nodes[c], axis);
        for (float& v : child) v *= scale;
        if (axis == main_axis) {
            out[0] += child[0] + group->spacing;
            out[1] += child[1] + group->spacing;
            out[2] += child[2];
        } else {
            out[0] = std::max(out[0], child[0] + pad);
            out[1] = std::max(out[1], child[1] + pad);
            out[2] = std::max(out[2], child[2]);
        }
        any = 1;
    }
    if (any && axis == main_axis) {
        out[0] -= group->spacing;
        out[1] -= group->spacing;
    }
    out[1] = std::max(out[0], out[1]);
}

// Only a linear group that controls its children's size on the axis (for
// those children) and a fitter (for its own node) read the measured sizes; a
// sprite or text measured for no reader is a wasted lookup or layout.
static int SizesRead(const Pass* pass, const UINode* node, int axis) {
    if (node->fitter) return 1;
    if (node->parent < 0) return 0;
    const LayoutGroup* group = LinearGroup(&pass->nodes[node->parent]);
    return group && Controls(group, axis);
}

static void CalcAxis(Pass* pass, int axis) {
    for (int32_t i = pass->count - 1; i >= 0; i--) {
        const UINode* node = &pass->nodes[i];
        float v[3] = {0, 0, 0};
        const LayoutGroup* group = LinearGroup(node);
        if (node->grid_group)
            MeasureGrid(pass, i, axis, v);
        else if (group)
            MeasureGroup(pass, i, group, axis, v);
        else if (SizesRead(pass, node, axis))
            MeasureLeaf(pass, i, axis, &v[1]);
        if (const LayoutElement* e = node->layout_element) {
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

static void MakeDriven(UINode* node) {
    if (node->driven_bits) return;
    node->driven = node->rect ? *node->rect : stretch_rect;
}

// Anchors the child to its parent's top-left corner and sets its position
// (and its size when controlled) on the axis.
static void PlaceChild(UINode* child, int axis, float position, float size, float scale, int controlled) {
    MakeDriven(child);
    RectTransform* r = &child->driven;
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
    child->driven_bits |= uint8_t(axis == 0 ? UI_DRIVEN_WIDTH | UI_DRIVEN_POSITION : UI_DRIVEN_HEIGHT | UI_DRIVEN_POSITION);
}

static int32_t CollectChildren(Pass* pass, int32_t index, int32_t limit) {
    int32_t n = 0;
    for (int32_t c = pass->first_child[index]; c >= 0 && n < limit; c = pass->next_sibling[c]) pass->scratch[n++] = c;
    return n;
}

static void GroupSet(Pass* pass, int32_t index, const LayoutGroup* group, int axis) {
    const UINode* node = &pass->nodes[index];
    int32_t n = CollectChildren(pass, index, MAX_GROUP_CHILDREN);
    if (group->reverse_arrangement) std::reverse(pass->scratch, pass->scratch + n);
    float S = NodeSize(node, axis);
    float pad = PaddingSum(group->padding, axis);
    float start = axis == 0 ? group->padding[0] : group->padding[2];
    float align = AlignmentFactor(group->child_alignment, axis);
    int controlled = Controls(group, axis);
    int main_axis = node->horizontal_group ? 0 : 1;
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
            UINode* child = &pass->nodes[pass->scratch[k]];
            float c[3];
            ChildSizes(pass, group, pass->scratch[k], axis, c);
            float size = c[0] + (c[1] - c[0]) * lerp + c[2] * multiplier;
            float scale = ChildScale(group, child, axis);
            float at = controlled ? pos : pos + (size - CurrentSize(pass, pass->scratch[k], axis)) * align;
            PlaceChild(child, axis, at, size, scale, controlled);
            pos += size * scale + group->spacing;
        }
        return;
    }
    float inner = S - pad;
    for (int32_t k = 0; k < n; k++) {
        UINode* child = &pass->nodes[pass->scratch[k]];
        float c[3];
        ChildSizes(pass, group, pass->scratch[k], axis, c);
        float limit = c[2] > 0 ? S : c[1];
        float required = inner < c[0] ? c[0] : std::min(inner, limit);
        float scale = ChildScale(group, child, axis);
        float offset = start + (S - (required * scale + pad)) * align;
        float at = controlled ? offset : offset + (required - CurrentSize(pass, pass->scratch[k], axis)) * align;
        PlaceChild(child, axis, at, required, scale, controlled);
    }
}

static void GridSet(Pass* pass, int32_t index, int axis) {
    const UINode* node = &pass->nodes[index];
    const GridLayoutGroup* g = node->grid_group;
    int32_t n = CollectChildren(pass, index, MAX_GRID_CHILDREN);
    float cx = g->cell_size[0], cy = g->cell_size[1], gx = g->spacing[0], gy = g->spacing[1];
    if (axis == 0) {
        for (int32_t k = 0; k < n; k++) {
            UINode* child = &pass->nodes[pass->scratch[k]];
            MakeDriven(child);
            child->driven.anchor_min[0] = child->driven.anchor_max[0] = 0;
            child->driven.anchor_min[1] = child->driven.anchor_max[1] = 1;
            child->driven.size_delta[0] = cx;
            child->driven_bits |= UI_DRIVEN_WIDTH | UI_DRIVEN_POSITION;
        }
        return;
    }
    if (n == 0) return;
    float ph = PaddingSum(g->padding, 0), pv = PaddingSum(g->padding, 1);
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
        X = step_x > 0 ? SaturatedCount(std::floor((node->width - ph + gx + 0.001) / step_x)) : GRID_CAPACITY_LIMIT;
        Y = step_y > 0 ? SaturatedCount(std::floor((node->height - pv + gy + 0.001) / step_y)) : GRID_CAPACITY_LIMIT;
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
    float start_x = g->padding[0] + (node->width - (required_w + ph)) * AlignmentFactor(g->child_alignment, 0);
    float start_y = g->padding[2] + (node->height - (required_h + pv)) * AlignmentFactor(g->child_alignment, 1);
    for (int32_t i = 0; i < n; i++) {
        UINode* child = &pass->nodes[pass->scratch[i]];
        int64_t column = rows_first ? i % per_main : i / per_main;
        int64_t row = rows_first ? i / per_main : i % per_main;
        if (g->start_corner % 2 != 0) column = columns - 1 - column;
        if (g->start_corner == 2 || g->start_corner == 3) row = rows - 1 - row;
        MakeDriven(child);
        RectTransform* r = &child->driven;
        r->anchor_min[0] = r->anchor_max[0] = 0;
        r->anchor_min[1] = r->anchor_max[1] = 1;
        r->size_delta[0] = cx;
        r->size_delta[1] = cy;
        r->anchored_position[0] = start_x + float(column) * (cx + gx) + cx * r->pivot[0];
        r->anchored_position[1] = -(start_y + float(row) * (cy + gy)) - (1 - r->pivot[1]) * cy;
        child->driven_bits = UI_DRIVEN_WIDTH | UI_DRIVEN_HEIGHT | UI_DRIVEN_POSITION;
    }
}

static void SetAxis(Pass* pass, int axis) {
    for (int32_t i = 0; i < pass->count; i++) {
        UINode* node = &pass->nodes[i];
        if (node->parent >= 0) {
            const UINode* parent = &pass->nodes[node->parent];
            float parent_size = NodeSize(parent, axis);
            int32_t fit = node->fitter ? (axis == 0 ? node->fitter->horizontal_fit : node->fitter->vertical_fit) : 0;
            uint8_t bit = axis == 0 ? UI_DRIVEN_WIDTH : UI_DRIVEN_HEIGHT;
            if (fit != 0 && !(node->driven_bits & bit)) {
                const Sizes* s = &pass->sizes[i];
                float wanted = fit == 1 ? s->min[axis] : s->preferred[axis];
                MakeDriven(node);
                node->driven_bits |= bit;
                RectTransform* r = &node->driven;
                r->size_delta[axis] = wanted - parent_size * (r->anchor_max[axis] - r->anchor_min[axis]);
            }
            const RectTransform* r = RectValues(node);
            float size = (r->anchor_max[axis] - r->anchor_min[axis]) * parent_size + r->size_delta[axis];
            (axis == 0 ? node->width : node->height) = size;
        }
        if (node->grid_group)
            GridSet(pass, i, axis);
        else if (const LayoutGroup* group = LinearGroup(node))
            GroupSet(pass, i, group, axis);
    }
}

void UI_LayoutGroups(App* app, UINode* nodes, int32_t node_count, float screen_width, float screen_height) {
    if (!nodes || node_count < 1) return;
    int any = 0;
    for (int32_t i = 0; i < node_count; i++) {
        nodes[i].driven_bits = 0;
        if (nodes[i].horizontal_group || nodes[i].vertical_group || nodes[i].grid_group || nodes[i].fitter) any = 1;
    }
    if (!any) return;
    size_t n = size_t(node_count);
    Pass pass{app, nodes, node_count};
    // One block for the pass's arrays, kept on the UI record between frames:
    // a screen of thousands of nodes would otherwise map and fault in fresh
    // pages every frame.
    size_t bytes = n * (sizeof(Sizes) + 5 * sizeof(int32_t));
    UIState* ui = app ? app->ui : nullptr;
    uint8_t* block = nullptr;
    if (ui && ui->layout_scratch_bytes >= bytes) {
        block = ui->layout_scratch;
    } else if (ui) {
        std::free(ui->layout_scratch);
        ui->layout_scratch_bytes = 0;
        ui->layout_scratch = block = static_cast<uint8_t*>(std::malloc(bytes));
        if (block) ui->layout_scratch_bytes = bytes;
    } else {
        block = static_cast<uint8_t*>(std::malloc(bytes));
    }
    if (!block) return;
    // Sizes first: its floats keep their alignment, the int arrays follow.
    pass.sizes = reinterpret_cast<Sizes*>(block);
    int32_t* ints = reinterpret_cast<int32_t*>(block + n * sizeof(Sizes));
    pass.first_child = ints;
    pass.next_sibling = ints + n;
    pass.last_child = ints + 2 * n;
    pass.layout_children = ints + 3 * n;
    pass.scratch = ints + 4 * n;
    std::fill(pass.first_child, pass.first_child + 3 * n, -1);
    std::fill(pass.layout_children, pass.layout_children + n, 0);
    for (int32_t i = 0; i < node_count; i++) {
        int32_t p = nodes[i].parent;
        if (p < 0 || p >= i || IgnoresLayout(&nodes[i])) continue;
        if (pass.last_child[p] < 0)
            pass.first_child[p] = i;
        else
            pass.next_sibling[pass.last_child[p]] = i;
        pass.last_child[p] = i;
        pass.layout_children[p]++;
    }
    UI_LayoutNodeSizes(nodes, node_count, screen_width, screen_height);
    CalcAxis(&pass, 0);
    SetAxis(&pass, 0);
    CalcAxis(&pass, 1);
    SetAxis(&pass, 1);
    if (!ui) std::free(block);
}
