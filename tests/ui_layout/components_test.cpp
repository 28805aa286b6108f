// Add-hook defaults, field tables and scene loading of the UI components.

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ui/components/ui_components.h"
#include "ui_fixture.h"
#include "world/scene/scene_build.h"
#include "world/scene/scene_template.h"
#include "world/types/type_registry.h"

namespace {

// One expected default for a field. When text is set, the check compares strings and ignores
// values; otherwise the field's kind decides how values are read.
struct Default {
    const char* field;
    std::vector<double> values;  // floats of float kinds and colours; 0/1 for bools; one int
    const char* text = nullptr;
};

// A type id, the name its descriptor must report, and the defaults for its listed fields.
struct TypeDefaults {
    int32_t type;
    const char* name;
    std::vector<Default> defaults;  // every field not listed must be zero
};

// Defaults shared by every widget built through Selectable(): Button, Toggle, Slider, Scrollbar,
// InputField and Dropdown.
const std::vector<Default> selectable = {
    {"interactable", {1}},
    {"normal_color", {1, 1, 1, 1}},
    {"highlighted_color", {0.961, 0.961, 0.961, 1}},
    {"pressed_color", {0.784, 0.784, 0.784, 1}},
    {"selected_color", {0.961, 0.961, 0.961, 1}},
    {"disabled_color", {0.784, 0.784, 0.784, 0.502}},
    {"fade_duration", {0.1}},
};

// Copies the shared list and appends the type's own entries. For example, Toggle ends with the
// seven shared defaults plus is_on, eight in all.
std::vector<Default> Selectable(std::vector<Default> more) {
    std::vector<Default> all = selectable;
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

// A function-local static, built on the first call and reused after that. An empty list, as for
// RectMask2D and ContentSizeFitter, means every field of that record must be zero after the add
// hook.
const std::vector<TypeDefaults>& Table() {
    static const std::vector<TypeDefaults> table = {
        {KST_TYPE_CANVAS, "Canvas",
         {{"plane_distance", {100}}, {"scale_mode", {1}}, {"scale_factor", {1}},
          {"reference_resolution", {1920, 1080}}, {"match", {0.5}}}},
        {KST_TYPE_RECT_TRANSFORM, "RectTransform",
         {{"anchor_min", {0.5, 0.5}}, {"anchor_max", {0.5, 0.5}}, {"pivot", {0.5, 0.5}}, {"size_delta", {100, 100}}}},
        {KST_TYPE_IMAGE, "Image",
         {{"color", {1, 1, 1, 1}}, {"fill_amount", {1}}, {"fill_clockwise", {1}}, {"raycast_target", {1}}}},
        {KST_TYPE_UI_TEXT, "UIText",
         {{"text", {}, "Yeni Metin"}, {"font_size", {24}}, {"color", {0.196, 0.196, 0.196, 1}}, {"alignment", {4}},
          {"wrap", {1}}, {"line_spacing", {1}}, {"outline_color", {0, 0, 0, 1}}, {"raycast_target", {1}},
          {"rich_text", {1}}}},
        {KST_TYPE_MASK, "Mask", {{"show_mask_graphic", {1}}}},
        {KST_TYPE_RECT_MASK2D, "RectMask2D", {}},
        {KST_TYPE_LAYOUT_ELEMENT, "LayoutElement",
         {{"min_width", {-1}}, {"min_height", {-1}}, {"preferred_width", {-1}}, {"preferred_height", {-1}},
          {"flexible_width", {-1}}, {"flexible_height", {-1}}}},
        {KST_TYPE_HORIZONTAL_LAYOUT_GROUP, "HorizontalLayoutGroup",
         {{"control_child_width", {1}}, {"control_child_height", {1}}, {"child_force_expand_width", {1}},
          {"child_force_expand_height", {1}}}},
        {KST_TYPE_VERTICAL_LAYOUT_GROUP, "VerticalLayoutGroup",
         {{"control_child_width", {1}}, {"control_child_height", {1}}, {"child_force_expand_width", {1}},
          {"child_force_expand_height", {1}}}},
        {KST_TYPE_GRID_LAYOUT_GROUP, "GridLayoutGroup", {{"cell_size", {100, 100}}, {"constraint_count", {2}}}},
        {KST_TYPE_CONTENT_SIZE_FITTER, "ContentSizeFitter", {}},
        {KST_TYPE_BUTTON, "Button", Selectable({})},
        {KST_TYPE_TOGGLE, "Toggle", Selectable({{"is_on", {1}}})},
        {KST_TYPE_SLIDER, "Slider", Selectable({{"max_value", {1}}})},
        {KST_TYPE_SCROLLBAR, "Scrollbar", Selectable({{"size", {0.2}}})},
        {KST_TYPE_INPUT_FIELD, "InputField",
         Selectable({{"caret_blink_rate", {0.85}}, {"caret_width", {1}}, {"caret_color", {0.196, 0.196, 0.196, 1}},
                     {"selection_color", {0.659, 0.808, 1, 0.753}}})},
        {KST_TYPE_DROPDOWN, "Dropdown", Selectable({})},
        {KST_TYPE_SCROLL_RECT, "ScrollRect",
         {{"horizontal", {1}}, {"vertical", {1}}, {"movement_type", {1}}, {"elasticity", {0.1}}, {"inertia", {1}},
          {"deceleration_rate", {0.135}}, {"scroll_sensitivity", {1}}}},
        {KST_TYPE_DRAGGABLE, "Draggable", {{"clamp_to_parent", {1}}}},
    };
    return table;
}

// Counts the 4-byte floats a kind stores, so FLOAT2 gives 2 and COLOR gives 4. Zero marks a
// non-float kind, so callers fall through to their bool or int handling.
int FloatCount(uint32_t kind) {
    switch (kind) {
        case FIELD_FLOAT: return 1;
        case FIELD_FLOAT2: return 2;
        case FIELD_FLOAT4:
        case FIELD_COLOR: return 4;
        default: return 0;
    }
}

}  // namespace

struct UIComponents : UIFixture {
    // Scans every entity index up to Entity_IndexEnd and skips empty slots, where Entity_AtIndex
    // returns 0. Returns the first entity with that name, or 0 when none matches.
    Entity Named(const std::string& name) {
        for (uint32_t i = 0; i < Entity_IndexEnd(&app); i++) {
            Entity e = Entity_AtIndex(&app, i);
            if (e && name == Entity_GetName(&app, e)) return e;
        }
        return 0;
    }
};

// Adds each table type to a fresh entity and walks its field descriptors. A listed field must hold
// its default, and any other field must be all zero bytes over Field_KindSize of its kind.
TEST_F(UIComponents, AddHooksWriteTheTableDefaultsAndZeroElsewhere) {
    ASSERT_EQ(Table().size(), 19u);
    for (const TypeDefaults& t : Table()) {
        SCOPED_TRACE(t.name);
        const KST_TypeDesc* desc = Type_Get(&app, t.type);
        ASSERT_NE(desc, nullptr);
        EXPECT_STREQ(desc->name, t.name);
        Entity e = Entity_Create(&app);
        const uint8_t* record = static_cast<const uint8_t*>(Component_Add(&app, e, t.type));
        ASSERT_NE(record, nullptr);
        std::map<std::string, const Default*> expected;
        // Keyed by field name. If a name appeared twice in a list, the later entry would win.
        for (const Default& d : t.defaults) expected[d.field] = &d;
        for (int32_t f = 0; f < desc->field_count; f++) {
            const KST_FieldDesc& field = desc->fields[f];
            SCOPED_TRACE(field.name);
            const uint8_t* at = record + field.offset;
            auto found = expected.find(field.name);
            if (found == expected.end()) {
                std::vector<uint8_t> zero(Field_KindSize(field.kind), 0);
                EXPECT_EQ(std::memcmp(at, zero.data(), zero.size()), 0);
                continue;
            }
            const Default& d = *found->second;
            // Erasing each matched entry leaves only the defaults that named no real field, and
            // the final check reports these.
            expected.erase(found);
            if (d.text) {
                EXPECT_STREQ(reinterpret_cast<const char*>(at), d.text);
            } else if (int n = FloatCount(field.kind)) {
                ASSERT_EQ(size_t(n), d.values.size());
                for (int i = 0; i < n; i++) {
                    float v;
                    std::memcpy(&v, at + 4 * i, 4);
                    EXPECT_FLOAT_EQ(v, float(d.values[i]));
                }
            } else if (field.kind == FIELD_BOOL) {
                EXPECT_EQ(*at, uint8_t(d.values[0]));
            } else {
                int32_t v;
                std::memcpy(&v, at, 4);
                EXPECT_EQ(v, int32_t(d.values[0]));
            }
        }
        // The streamed message is evaluated only on failure, so begin() is read only when entries
        // remain.
        EXPECT_TRUE(expected.empty()) << "a default names no field: " << expected.begin()->first;
    }
}

// Collects the fields whose names parse as option_images[N]. Each must be a sprite whose offset is
// N int32 slots past the array start. They must appear in order from 0, number exactly
// DROPDOWN_OPTION_IMAGES, and end the descriptor.
TEST_F(UIComponents, DropdownOptionImagesAreSixtyFourNamedFields) {
    const KST_TypeDesc* desc = Type_Get(&app, KST_TYPE_DROPDOWN);
    int found = 0;
    for (int32_t f = 0; f < desc->field_count; f++) {
        int index;
        char tail;
        // sscanf returns 2 only when it reads both the index and a following character, and that
        // character must be ']'. "option_images[7]" gives index 7, while a name ending after the
        // digits gives 1 and is skipped.
        if (std::sscanf(desc->fields[f].name, "option_images[%d%c", &index, &tail) != 2 || tail != ']') continue;
        EXPECT_EQ(desc->fields[f].kind, uint32_t(FIELD_SPRITE));
        // For example, index 2 lies at offsetof(Dropdown, option_images) + 8.
        EXPECT_EQ(desc->fields[f].offset, offsetof(Dropdown, option_images) + size_t(index) * sizeof(int32_t));
        EXPECT_EQ(index, found);
        found++;
    }
    EXPECT_EQ(found, DROPDOWN_OPTION_IMAGES);
    EXPECT_STREQ(desc->fields[desc->field_count - 1].name, "option_images[63]");
}

// A canvas with layout groups and one of each widget, every scalar field
// given a distinct value by name through the scene reader.
TEST_F(UIComponents, SceneFileSetsEveryFieldByName) {
    // The types are listed in the same order as the table. Object t+1 carries types[t], so o1 is
    // the Canvas.
    const int32_t types[] = {KST_TYPE_CANVAS, KST_TYPE_RECT_TRANSFORM, KST_TYPE_IMAGE, KST_TYPE_UI_TEXT,
                             KST_TYPE_MASK, KST_TYPE_RECT_MASK2D, KST_TYPE_LAYOUT_ELEMENT,
                             KST_TYPE_HORIZONTAL_LAYOUT_GROUP, KST_TYPE_VERTICAL_LAYOUT_GROUP,
                             KST_TYPE_GRID_LAYOUT_GROUP, KST_TYPE_CONTENT_SIZE_FITTER, KST_TYPE_BUTTON,
                             KST_TYPE_TOGGLE, KST_TYPE_SLIDER, KST_TYPE_SCROLLBAR, KST_TYPE_INPUT_FIELD,
                             KST_TYPE_DROPDOWN, KST_TYPE_SCROLL_RECT, KST_TYPE_DRAGGABLE};
    // Object 1 is the canvas; each further type sits on its own child object.
    std::string text = "KST_SCENE 3\n";
    // The counter increases across all types, so no two fields in the scene share a value.
    int serial = 0;
    // One list per type of the fields written and their serials. Skipped kinds never enter it, so
    // they are not checked later.
    std::vector<std::vector<std::pair<const KST_FieldDesc*, int>>> written;
    for (size_t t = 0; t < std::size(types); t++) {
        const KST_TypeDesc* desc = Type_Get(&app, types[t]);
        // The first object has parent 0 and becomes the root, and every later object names object
        // 1 as its parent.
        text += "object " + std::to_string(t + 1) + " " + (t ? "1" : "0") + "\nname \"o" + std::to_string(t + 1) +
                "\"\ncomponent " + desc->name + " 1\n";
        written.emplace_back();
        for (int32_t f = 0; f < desc->field_count; f++) {
            const KST_FieldDesc* field = &desc->fields[f];
            std::string value;
            int v = ++serial;
            switch (field->kind) {
                case FIELD_FLOAT: value = std::to_string(v); break;
                case FIELD_FLOAT2: value = std::to_string(v) + " " + std::to_string(v + 1); break;
                case FIELD_FLOAT4:
                case FIELD_COLOR:
                    // Four-float kinds are written as v 2 3 v+1; only the first and last
                    // components are checked after the build.
                    value = std::to_string(v) + " 2 3 " + std::to_string(v + 1);
                    break;
                case FIELD_INT: value = std::to_string(v); break;
                case FIELD_BOOL: value = "1"; break;
                // Every entity field refers to object 1, the canvas.
                case FIELD_ENTITY: value = "ref 1"; break;
                case FIELD_TEXT: value = "\"metin " + std::to_string(v) + "\""; break;
                // The leading 1 is the event's count, which is read back as EventField::count.
                case FIELD_EVENT: value = "1 ref 1 Tikla none"; break;
                default: continue;  // asset kinds need an asset database
            }
            // Each line takes the form field, the field's name, its kind's name, then the value.
            text += "field " + std::string(field->name) + " " + field_kind_names[field->kind] + " " + value + "\n";
            written.back().push_back({field, v});
        }
        text += "end_component\nend\n";
    }
    // The parser writes its message here on failure, and it is printed if the scene is null.
    char error[256] = "";
    SceneTemplate* scene = SceneTemplate_Parse(&app, SceneTemplate_CopyText(text.data(), text.size()),
                                               SCENE_TEMPLATE_SCENE, error, sizeof error);
    ASSERT_NE(scene, nullptr) << error;
    // Returns the root built from object 1, the canvas. The template can then be freed, and the
    // entities remain.
    Entity canvas = SceneTemplate_Build(&app, scene, 0, nullptr, nullptr);
    SceneTemplate_Free(scene);
    ASSERT_NE(canvas, 0u);
    for (size_t t = 0; t < std::size(types); t++) {
        SCOPED_TRACE(Type_Get(&app, types[t])->name);
        Entity e = Named("o" + std::to_string(t + 1));
        // For the first object both sides are 0 and Transform_GetParent is not called. Every other
        // object must hang directly under the canvas.
        ASSERT_EQ(t ? Transform_GetParent(&app, e) : 0u, t ? canvas : 0u);
        const uint8_t* record = static_cast<const uint8_t*>(Component_Get(&app, e, types[t]));
        ASSERT_NE(record, nullptr);
        for (auto [field, v] : written[t]) {
            SCOPED_TRACE(field->name);
            const uint8_t* at = record + field->offset;
            float f[2];
            // Multi-float kinds copy 8 bytes so that f[1] holds the second component, and other
            // kinds copy 4.
            std::memcpy(f, at, FloatCount(field->kind) >= 2 ? 8 : 4);
            switch (field->kind) {
                case FIELD_FLOAT: EXPECT_EQ(f[0], float(v)); break;
                // Only the second component distinguishes a FLOAT2 field, since it carries v+1.
                case FIELD_FLOAT2: EXPECT_EQ(f[1], float(v + 1)); break;
                case FIELD_FLOAT4:
                case FIELD_COLOR: {
                    float last;
                    std::memcpy(&last, at + 12, 4);
                    EXPECT_EQ(f[0], float(v));
                    EXPECT_EQ(last, float(v + 1));
                    break;
                }
                case FIELD_INT: EXPECT_EQ(*reinterpret_cast<const int32_t*>(at), v); break;
                case FIELD_BOOL: EXPECT_EQ(*at, 1); break;
                // A reference to object 1 must resolve to the canvas entity that the build
                // returned.
                case FIELD_ENTITY: EXPECT_EQ(*reinterpret_cast<const Entity*>(at), canvas); break;
                case FIELD_TEXT: EXPECT_STREQ(reinterpret_cast<const char*>(at), ("metin " + std::to_string(v)).c_str()); break;
                case FIELD_EVENT: EXPECT_EQ(reinterpret_cast<const EventField*>(at)->count, 1); break;
            }
        }
    }
}
