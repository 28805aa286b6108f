/*
 * Builds, on a screen canvas rendered at 1920 x 1080, a 200 x 30 dropdown with a caption and an
 * inactive list template, and gives the dropdown tests short ways to render, fetch components and
 * hit-test points. The entity fields hold the parts of the most recent MakeDropdown, so D() with
 * no argument, along with the template fields, refers to that last dropdown. The canvas is made on
 * first need and reused; tests that clear the world set canvas back to 0 so the next MakeDropdown
 * builds a new one. The hit-rect helpers read the hit rects of the last Render, so a render must
 * come between building or opening a list and hit-testing it.
 */
#pragma once
// A screen canvas holding a dropdown whose inactive template is the usual
// list: template > content > row (Toggle, Image) > label (UIText).

#include "tests/ui_draw/ui_draw_fixture.h"
#include "ui/dropdown/dropdown.h"
#include "ui/input/ui_input.h"
#include "ui/input/ui_text_entry_hooks.h"

struct DropdownFixture : UIDrawFixture {
    // 0 means not yet built; each MakeDropdown overwrites all fields but canvas.
    Entity canvas = 0, dropdown = 0, caption = 0, list_template = 0, content = 0, row = 0, label = 0;

    // The fixed window size puts centred boxes about the point (960, 540).
    void Render() { UI_Render(&app, 1920, 1080); }
    RectTransform* Rect(Entity e) { return static_cast<RectTransform*>(Component_Get(&app, e, KST_TYPE_RECT_TRANSFORM)); }
    Dropdown* D(Entity e = 0) { return static_cast<Dropdown*>(Component_Get(&app, e ? e : dropdown, KST_TYPE_DROPDOWN)); }
    Toggle* ToggleOf(Entity e) { return static_cast<Toggle*>(Component_Get(&app, e, KST_TYPE_TOGGLE)); }
    const char* TextOf(Entity e) {
        const UIText* t = static_cast<const UIText*>(Component_Get(&app, e, KST_TYPE_UI_TEXT));
        // A placeholder string, so a missing text shows up in a failed string check instead of a
        // null.
        return t ? t->text : "(none)";
    }
    static void Set2(float v[2], float x, float y) { v[0] = x, v[1] = y; }
    // Anchored along the top edge of its parent, full width.
    Entity TopBox(Entity parent, float h) {
        RectTransform* r;
        Entity e = Box(parent, 0, h, &r);
        Set2(r->anchor_min, 0, 1);
        Set2(r->anchor_max, 1, 1);
        Set2(r->pivot, 0.5f, 1);
        return e;
    }
    UIText* AddText(Entity e, const char* s) {
        UIText* t = Add<UIText>(e, KST_TYPE_UI_TEXT);
        t->font = font;
        t->font_size = 18;
        t->color[0] = t->color[1] = t->color[2] = 0, t->color[3] = 1;
        std::snprintf(t->text, sizeof t->text, "%s", s);
        return t;
    }
    // The dropdown 200 x 30 near the top of the screen; the list hangs below it.
    Entity MakeDropdown(const char* options, int32_t value = 0, float row_height = 30, float content_height = 40,
                        float list_height = 150, float y = 300) {
        if (!canvas) MakeCanvas(&canvas);
        RectTransform* r;
        dropdown = Box(canvas, 200, 30, &r);
        Set2(r->anchored_position, 0, y);
        AddImage(dropdown, 0.9f, 0.9f, 0.9f);
        caption = Box(dropdown, 200, 30);
        AddText(caption, "");
        // Anchored to the dropdown's bottom edge with its pivot at the top, so the 0-wide template
        // spans the dropdown's width and hangs below it.
        list_template = Box(dropdown, 0, list_height, &r);
        Set2(r->anchor_min, 0, 0);
        Set2(r->anchor_max, 1, 0);
        Set2(r->pivot, 0.5f, 1);
        AddImage(list_template, 1, 1, 1);
        content = TopBox(list_template, content_height);
        row = TopBox(content, row_height);
        AddImage(row, 0.8f, 0.8f, 1);
        Add<Toggle>(row, KST_TYPE_TOGGLE);
        label = Box(row, 180, row_height);
        AddText(label, "Option");
        // Deactivated before the Dropdown is attached, so only the copies made when a list opens
        // are ever shown.
        Entity_SetActive(&app, list_template, 0);
        Dropdown* d = Add<Dropdown>(dropdown, KST_TYPE_DROPDOWN);
        // The option text is cut to the component's buffer.
        std::snprintf(d->options, sizeof d->options, "%s", options);
        d->value = value;
        d->template_rect = list_template;
        d->caption_text = caption;
        d->item_text = label;
        return dropdown;
    }
    // Gives 0 for any index at or past the UI's current row count, for example after the list has
    // closed.
    Entity Row(int32_t i) { return i < UI()->dropdown_row_count ? UI()->dropdown_rows[i] : 0; }
    // The label is the row's first child because it is the first entity created under the row.
    Entity RowLabel(int32_t i) { return Transform_FirstChild(&app, Row(i)); }
    // The topmost raycast hit rect holding a screen point, as the input step finds it.
    int32_t TopHit(float x, float y) {
        const float point[2] = {x, y};
        PointerToRoots(UI(), point);
        for (int32_t i = UI()->hit_rect_count - 1; i >= 0; i--) {
            const UIHitRect& h = UI()->hit_rects[i];
            float uv[2];
            if (h.raycast && UI_NodeLocalPoint(UI(), i, uv) && uv[0] >= 0 && uv[0] <= h.width && uv[1] >= 0 &&
                uv[1] <= h.height)
                return i;
        }
        return -1;
    }
    // The centre of an entity's hit rect in window pixels.
    void CentreOf(Entity e, float* x, float* y) {
        // ASSERT_GE in a void helper returns at once on failure, leaving x and y unset.
        int32_t i = UI_HitRectOf(UI(), e);
        ASSERT_GE(i, 0);
        const UIHitRect& h = UI()->hit_rects[i];
        *x = h.origin[0] + h.x_axis[0] * h.width / 2 + h.y_axis[0] * h.height / 2;
        *y = h.origin[1] + h.x_axis[1] * h.width / 2 + h.y_axis[1] * h.height / 2;
    }
};
