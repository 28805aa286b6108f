// Dropdown lists: option lines, opening a list from the template, choosing
// and closing.

#include "ui/dropdown/dropdown.h"

#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "ui/interaction/ui_interaction.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/instantiate/instantiate.h"
#include "world/transform/transform.h"

// Starting capacity of the row array, which ReserveRows then doubles as needed.
enum { FIRST_ROW_CAPACITY = 64 };
static const float DEFAULT_ROW_HEIGHT = 20.0f;

// Options are separated by '\n', so the count is newlines plus one. "a\nb" gives 2, "a\n" gives 2
// with an empty last option, and null or "" gives 0.
int32_t Dropdown_OptionCount(const char* options) {
    if (!options || !options[0]) return 0;
    int32_t n = 1;
    for (const char* p = options; *p; p++) n += *p == '\n';
    return n;
}

// out is emptied first whenever size > 0. The label stops at '\n', at '\r' or at size-1
// characters. The function returns 0 when index is past the last line.
int Dropdown_OptionLabel(const char* options, int32_t index, char* out, size_t size) {
    if (size > 0) out[0] = 0;
    if (!options || !options[0] || index < 0) return 0;
    const char* p = options;
    // p++ runs after each check, so p lands just past the index-th newline. With "ab\ncd" and
    // index 1, p stops at 'c'.
    for (int32_t k = 0; k < index; p++) {
        if (!*p) return 0;
        if (*p == '\n') k++;
    }
    // With size 0 only the line's existence is reported and nothing is written.
    if (size == 0) return 1;
    size_t length = 0;
    while (p[length] && p[length] != '\n' && p[length] != '\r' && length + 1 < size) length++;
    std::memcpy(out, p, length);
    out[length] = 0;
    return 1;
}

template <class T>
static T* Get(App* app, Entity entity, int32_t type) {
    // Entity 0 gives null without asking the component store.
    return entity ? static_cast<T*>(Component_Get(app, entity, type)) : nullptr;
}

Entity Dropdown_FirstToggle(App* app, Entity root) {
    if (!root || !Entity_IsAlive(app, root)) return 0;
    // Walks root's subtree with root itself first and returns the first entity that has a Toggle.
    for (Entity e = root; e; e = Transform_NextInSubtree(app, root, e))
        if (Component_Has(app, e, KST_TYPE_TOGGLE)) return e;
    return 0;
}

// Fills out with child indices from ancestor down to descendant and returns the level count. The
// same entity gives 0. The result is -1 when descendant is not below ancestor or lies deeper than
// DROPDOWN_MAX_DEPTH. For example, a grandchild reached as child 2, then child 0, gives {2, 0} and
// returns 2.
int Dropdown_PathTo(App* app, Entity ancestor, Entity descendant, int32_t out[DROPDOWN_MAX_DEPTH]) {
    int32_t reversed[DROPDOWN_MAX_DEPTH];
    int levels = 0;
    Entity e = descendant;
    while (e != ancestor) {
        Entity parent = e ? Transform_GetParent(app, e) : 0;
        if (!parent || levels == DROPDOWN_MAX_DEPTH) return -1;
        int32_t index = 0;
        // index counts the siblings before e.
        for (Entity c = Transform_FirstChild(app, parent); c && c != e; c = Transform_NextSibling(app, c)) index++;
        reversed[levels++] = index;
        e = parent;
    }
    // The walk went upward, so the indices are reversed into top-down order.
    for (int i = 0; i < levels; i++) out[i] = reversed[levels - 1 - i];
    return levels;
}

// The entity reached from `from` along a path of child indices, 0 when a step is missing.
static Entity FollowPath(App* app, Entity from, const int32_t* path, int levels) {
    // ShowDropdown replays paths measured on the template from the instantiated list, to reach the
    // entities that match the template's row, label and icon.
    Entity e = from;
    for (int i = 0; e && i < levels; i++) {
        e = Transform_FirstChild(app, e);
        for (int32_t k = 0; e && k < path[i]; k++) e = Transform_NextSibling(app, e);
    }
    return e;
}

static void DestroyIfAlive(App* app, Entity e) {
    if (e && Entity_IsAlive(app, e)) Entity_Destroy(app, e);
}

// Can be called with nothing open, since each destroy checks for 0 and liveness. Selection moves
// back to the dropdown only while it is still alive.
void CloseDropdown(App* app, UIState* ui) {
    DestroyIfAlive(app, ui->dropdown_list);
    DestroyIfAlive(app, ui->dropdown_blocker);
    if (ui->dropdown_open && Entity_IsAlive(app, ui->dropdown_open)) ui->selected = ui->dropdown_open;
    ui->dropdown_list = ui->dropdown_blocker = ui->dropdown_open = 0;
    ui->dropdown_row_count = 0;
}

static int UsableDropdown(App* app, Entity e) {
    const Dropdown* d = Get<Dropdown>(app, e, KST_TYPE_DROPDOWN);
    return d && Component_IsEnabled(app, e, KST_TYPE_DROPDOWN);
}

// The transparent full-canvas image that catches every press outside the list.
static Entity MakeBlocker(App* app, Entity dropdown) {
    Entity canvas = 0;
    // canvas ends as the outermost ancestor that has a Canvas, because each match higher up
    // overwrites it.
    for (Entity e = dropdown; e; e = Transform_GetParent(app, e))
        if (Component_Has(app, e, KST_TYPE_CANVAS)) canvas = e;
    Entity blocker = Entity_Create(app);
    if (!blocker) return 0;
    Component_Add(app, blocker, KST_TYPE_TRANSFORM);  // its defaults have scale (1, 1, 1)
    if (canvas) Transform_SetParent(app, blocker, canvas);
    // Anchors 0..1 with zero offsets stretch the blocker over the canvas. The image is fully
    // transparent but remains a raycast target, so it still receives hits.
    if (RectTransform* r = static_cast<RectTransform*>(Component_Add(app, blocker, KST_TYPE_RECT_TRANSFORM))) {
        *r = RectTransform{};
        r->anchor_max[0] = r->anchor_max[1] = 1;
        r->pivot[0] = r->pivot[1] = 0.5f;
    }
    if (Image* image = static_cast<Image*>(Component_Add(app, blocker, KST_TYPE_IMAGE))) {
        for (float& c : image->color) c = 0;
        image->raycast_target = 1;
    }
    return blocker;
}

static int EqualVerticalAnchors(const RectTransform* r) { return r && r->anchor_min[1] == r->anchor_max[1]; }

static int ReserveRows(UIState* ui, int32_t n) {
    // Also allocates when no array exists yet, even if n fits. The int64 capacity keeps the
    // doubling from overflowing. For n=100 with no capacity, it grows from 64 to 128.
    if (n <= ui->dropdown_row_capacity && ui->dropdown_rows) return 1;
    int64_t capacity = ui->dropdown_row_capacity > 0 ? ui->dropdown_row_capacity : FIRST_ROW_CAPACITY;
    while (capacity < n) capacity *= 2;
    Entity* grown = static_cast<Entity*>(std::realloc(ui->dropdown_rows, size_t(capacity) * sizeof(Entity)));
    if (!grown) return 0;
    ui->dropdown_rows = grown;
    ui->dropdown_row_capacity = int32_t(capacity);
    return 1;
}

// Row j's place, label, icon and toggle.
static void FillRow(App* app, Entity dropdown, Entity row, int32_t j, int32_t n, float F, float G,
                    const int32_t* text_path, int text_levels, const int32_t* image_path, int image_levels) {
    if (RectTransform* r = Get<RectTransform>(app, row, KST_TYPE_RECT_TRANSFORM)) {
        r->anchor_min[1] = r->anchor_max[1] = 0;
        r->size_delta[1] = F;
        // Rows are anchored to the content's bottom, with row 0 highest. For F=20, G=0, pivot 0.5
        // and n=3, row 0 sits at 50 and row 2 at 10.
        r->anchored_position[1] = F * r->pivot[1] + G + F * float(n - 1 - j);
    }
    const Dropdown* d = Get<Dropdown>(app, dropdown, KST_TYPE_DROPDOWN);
    if (text_levels >= 0)
        if (UIText* t = Get<UIText>(app, FollowPath(app, row, text_path, text_levels), KST_TYPE_UI_TEXT))
            Dropdown_OptionLabel(d->options, j, t->text, sizeof t->text);
    if (image_levels >= 0) {
        Entity icon = FollowPath(app, row, image_path, image_levels);
        int has_line = j < Dropdown_OptionCount(d->options);
        // An icon sprite is used only for an existing option line within option_images. Otherwise
        // the sprite is 0 and the icon image is disabled.
        int32_t sprite = j < DROPDOWN_OPTION_IMAGES && has_line ? d->option_images[j] : 0;
        if (Image* image = Get<Image>(app, icon, KST_TYPE_IMAGE)) {
            image->sprite = sprite;
            Component_SetEnabled(app, icon, KST_TYPE_IMAGE, sprite != 0);
        }
    }
    // Only the row matching the current value is on.
    if (Toggle* toggle = Get<Toggle>(app, row, KST_TYPE_TOGGLE)) toggle->is_on = j == d->value;
}

void ShowDropdown(App* app, UIState* ui, Entity dropdown) {
    const Dropdown* d = Get<Dropdown>(app, dropdown, KST_TYPE_DROPDOWN);
    if (!d || !Component_IsEnabled(app, dropdown, KST_TYPE_DROPDOWN) || !d->selectable.interactable) return;
    Entity template_root = d->template_rect;
    if (!template_root || !Entity_IsAlive(app, template_root)) return;
    Entity item_text = d->item_text, item_image = d->item_image;
    // Any list already open, whether for this dropdown or another, is closed first, so at most one
    // is open.
    if (ui->dropdown_open || ui->dropdown_list || ui->dropdown_blocker) CloseDropdown(app, ui);

    Entity prototype = Dropdown_FirstToggle(app, template_root);
    if (!prototype) return;
    int32_t row_path[DROPDOWN_MAX_DEPTH], text_path[DROPDOWN_MAX_DEPTH], image_path[DROPDOWN_MAX_DEPTH];
    int row_levels = Dropdown_PathTo(app, template_root, prototype, row_path);
    if (row_levels < 0) return;
    // A level count of -1 for the text or image path skips filling that part in every row.
    int text_levels = item_text ? Dropdown_PathTo(app, prototype, item_text, text_path) : -1;
    int image_levels = item_image ? Dropdown_PathTo(app, prototype, item_image, image_path) : -1;

    Entity blocker = MakeBlocker(app, dropdown);
    Entity list = Entity_Instantiate(app, template_root, Transform_GetParent(app, template_root));
    // If either entity is missing, both are destroyed and the UI state is left untouched. The same
    // holds for the two failures below.
    if (!blocker || !list) {
        DestroyIfAlive(app, list);
        DestroyIfAlive(app, blocker);
        return;
    }
    Entity_SetActive(app, list, 1);
    Entity first = FollowPath(app, list, row_path, row_levels);
    if (!first) {
        DestroyIfAlive(app, list);
        DestroyIfAlive(app, blocker);
        return;
    }

    // Row geometry from the first row R and its parent, the content P.
    Entity content = Transform_GetParent(app, first);
    const RectTransform* R = Get<RectTransform>(app, first, KST_TYPE_RECT_TRANSFORM);
    const RectTransform* P = Get<RectTransform>(app, content, KST_TYPE_RECT_TRANSFORM);
    float F, G, H;
    if (R) {
        // F is the row height: size_delta when the vertical anchors are equal, else 20. G is the
        // first row's bottom above the content bottom, and H is its top relative to the content
        // top. For content 28, F=20, anchor 1, position -14 and pivot 0.5, G is 4 and H is -4.
        F = EqualVerticalAnchors(R) ? R->size_delta[1] : DEFAULT_ROW_HEIGHT;
        float content_height = EqualVerticalAnchors(P) ? P->size_delta[1] : EqualVerticalAnchors(R) ? F : DEFAULT_ROW_HEIGHT;
        G = R->anchor_min[1] * content_height + R->anchored_position[1] - R->pivot[1] * F;
        H = G + F - content_height;
    } else {
        F = DEFAULT_ROW_HEIGHT;
        G = 0;
        H = EqualVerticalAnchors(P) ? DEFAULT_ROW_HEIGHT - P->size_delta[1] : 0;
    }

    // Looked up again after the entities above were created, rather than reusing the earlier
    // pointer.
    d = Get<Dropdown>(app, dropdown, KST_TYPE_DROPDOWN);
    int32_t n = Dropdown_OptionCount(d->options);
    if (!ReserveRows(ui, n)) {
        DestroyIfAlive(app, list);
        DestroyIfAlive(app, blocker);
        return;
    }
    ui->dropdown_row_count = 0;
    // With no options the copied first row is hidden.
    if (n == 0) Entity_SetActive(app, first, 0);
    // Filling stops if the dropdown becomes unusable or a copy fails. The rows made so far stay
    // and are counted.
    for (int32_t j = 0; j < n && UsableDropdown(app, dropdown); j++) {
        Entity row = j == 0 ? first : Entity_Instantiate(app, first, content);
        if (!row) break;
        FillRow(app, dropdown, row, j, n, F, G, text_path, text_levels, image_path, image_levels);
        ui->dropdown_rows[ui->dropdown_row_count++] = row;
    }

    // The list shrinks to its rows, never grows past the template.
    float K = F * float(n) + G - H;
    if (RectTransform* p = Get<RectTransform>(app, content, KST_TYPE_RECT_TRANSFORM))
        if (EqualVerticalAnchors(p)) p->size_delta[1] = K;
    if (RectTransform* l = Get<RectTransform>(app, list, KST_TYPE_RECT_TRANSFORM))
        if (EqualVerticalAnchors(l) && K < l->size_delta[1]) l->size_delta[1] = K;

    ui->dropdown_open = dropdown;
    ui->dropdown_placed = 0;
    ui->dropdown_list = list;
    ui->dropdown_blocker = blocker;
    d = Get<Dropdown>(app, dropdown, KST_TYPE_DROPDOWN);
    int32_t value = d ? d->value : -1;
    int32_t rows = ui->dropdown_row_count;
    // Selection goes to the row for the current value, to row 0 when that value is out of range,
    // or to the dropdown itself when there are no rows.
    ui->selected = rows == 0 ? dropdown : ui->dropdown_rows[value >= 0 && value < rows ? value : 0];
}

int32_t Dropdown_RowIndex(const UIState* ui, Entity entity) {
    if (!ui->dropdown_open || !entity) return -1;
    for (int32_t i = 0; i < ui->dropdown_row_count; i++)
        if (ui->dropdown_rows[i] == entity) return i;
    return -1;
}

// The value changes, and is marked as changed, only when the dropdown is still usable and a
// different row is chosen. The list closes in every case where entity is a row.
int DropdownChooseRow(App* app, UIState* ui, Entity entity) {
    int32_t row = Dropdown_RowIndex(ui, entity);
    if (row < 0) return 0;
    Entity dropdown = ui->dropdown_open;
    if (UsableDropdown(app, dropdown)) {
        Dropdown* d = Get<Dropdown>(app, dropdown, KST_TYPE_DROPDOWN);
        if (d->value != row) {
            d->value = row;
            UI_MarkValueChanged(ui, dropdown);
        }
    }
    CloseDropdown(app, ui);
    return 1;
}

int DropdownIsRow(const UIState* ui, Entity entity) { return Dropdown_RowIndex(ui, entity) >= 0; }

int DropdownNavAllows(const UIState* ui, int32_t hit) {
    // While a list is open, navigation targets must lie inside it.
    return !ui->dropdown_open || Dropdown_HitChainHas(ui, hit, ui->dropdown_list);
}

void DropdownEscape(App* app, UIState* ui) {
    if (ui->dropdown_open) CloseDropdown(app, ui);
}

int Dropdown_HitChainHas(const UIState* ui, int32_t hit, Entity entity) {
    if (!entity) return 0;
    // Follows parent links upward from hit and stops at -1 or any index outside the hit rects.
    for (int32_t i = hit; i >= 0 && i < ui->hit_rect_count; i = ui->hit_rects[i].parent)
        if (ui->hit_rects[i].entity == entity) return 1;
    return 0;
}

// A press inside the list returns 0 and keeps it open. A press on the blocker closes the list and
// returns 1. A press on the dropdown itself returns 0 and keeps the list open. Any other press
// closes the list and returns 0.
int DropdownPress(App* app, UIState* ui, int32_t hit) {
    if (!ui->dropdown_open) return 0;
    if (Dropdown_HitChainHas(ui, hit, ui->dropdown_list)) return 0;
    if (hit >= 0 && hit < ui->hit_rect_count && ui->dropdown_blocker &&
        ui->hit_rects[hit].entity == ui->dropdown_blocker) {
        CloseDropdown(app, ui);
        return 1;
    }
    if (Dropdown_HitChainHas(ui, hit, ui->dropdown_open)) return 0;
    CloseDropdown(app, ui);
    return 0;
}
