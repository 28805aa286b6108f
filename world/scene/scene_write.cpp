// Writing a SceneTemplate back as text in the grammar it was read from.
// Floats use "%.9g" so that reading the text gives the same bits.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL.h>

#include "world/scene/scene_template.h"

namespace {

// The text as it grows, always NUL-terminated. A growth that fails marks the
// text failed and drops every later write: the writer then gives null.
struct TextOut {
    char* data;
    size_t length;
    size_t capacity;
    bool failed;
};

bool Room(TextOut* out, size_t more) {
    if (out->failed) return false;
    if (out->capacity - out->length > more) return true;
    size_t grown = out->capacity ? out->capacity : 1024;
    while (grown - out->length <= more) grown *= 2;
    char* moved = static_cast<char*>(realloc(out->data, grown));
    if (!moved) {
        out->failed = true;
        return false;
    }
    out->data = moved;
    out->capacity = grown;
    return true;
}

void Put(TextOut* out, const char* text, size_t length) {
    if (!Room(out, length)) return;
    memcpy(out->data + out->length, text, length);
    out->length += length;
    out->data[out->length] = 0;
}

void Put(TextOut* out, const char* text) { Put(out, text, strlen(text)); }

void PutChar(TextOut* out, char c) { Put(out, &c, 1); }

void Append(TextOut* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(TextOut* out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length < 0 || !Room(out, (size_t)length)) return;
    va_start(args, format);
    vsnprintf(out->data + out->length, (size_t)length + 1, format, args);
    va_end(args);
    out->length += (size_t)length;
}

void Quoted(TextOut* out, const char* text) {
    Put(out, " \"");
    for (const char* c = text ? text : ""; *c; c++) {
        if (*c == '"' || *c == '\\') {
            PutChar(out, '\\');
            PutChar(out, *c);
        } else if (*c == '\n') {
            Put(out, "\\n");
        } else {
            PutChar(out, *c);
        }
    }
    PutChar(out, '"');
}

void Floats(TextOut* out, const float* values, int count) {
    for (int i = 0; i < count; i++) Append(out, " %.9g", (double)values[i]);
}

void WriteShortcuts(TextOut* out, const SceneTemplateObject& o) {
    const SceneCameraBlock& c = o.camera;
    if (c.present) {
        Append(out, "camera %d %d", c.enabled, c.clear_flags);
        Floats(out, c.background, 4);
        Append(out, " %d %.9g %.9g %.9g %.9g", c.orthographic, (double)c.fov, (double)c.size, (double)c.near_clip,
               (double)c.far_clip);
        Floats(out, c.viewport, 4);
        Append(out, " %.9g %d %d %u %u %u\n", (double)c.depth, c.post_processing, c.antialiasing, c.culling_mask,
               c.volume_mask, c.volume_trigger);
    }
    const SceneSpriteRendererBlock& s = o.sprite_renderer;
    if (s.present) {
        Append(out, "sprite_renderer %d", s.enabled);
        Quoted(out, s.sprite_ref);
        Floats(out, s.color, 4);
        Append(out, " %d %d %d %d %d %d", s.flip_x, s.flip_y, s.sorting_layer, s.order_in_layer, s.unlit, s.draw_mode);
        Floats(out, s.size, 2);
        Append(out, " %d %.9g %d", s.tile_mode, (double)s.adaptive_stretch, s.mask_interaction);
        if (s.material_ref) Quoted(out, s.material_ref);
        Append(out, " %d %d", s.sort_point, s.occlusion);
        Floats(out, s.silhouette_color, 4);
        if (s.silhouette_material_ref) Quoted(out, s.silhouette_material_ref);
        PutChar(out, '\n');
    }
    if (o.mesh_filter.present) Append(out, "mesh_filter %d\n", o.mesh_filter.mesh - 1);
    const SceneMeshRendererBlock& m = o.mesh_renderer;
    if (m.present) {
        Append(out, "mesh_renderer %d", m.enabled);
        if (m.material_ref) Quoted(out, m.material_ref);
        Append(out, " %d %d\n", m.sorting_layer, m.order_in_layer);
    }
    const SceneLightBlock& l = o.light;
    if (l.present) {
        Append(out, "light %d %d", l.enabled, l.type);
        Floats(out, l.color, 4);
        Append(out, " %.9g\n", (double)l.intensity);
    }
    const SceneTextRendererBlock& t = o.text_renderer;
    if (t.present) {
        Append(out, "text_renderer %d", t.enabled);
        Quoted(out, t.font_ref);
        Quoted(out, t.text);
        Append(out, " %.9g", (double)t.size);
        Floats(out, t.color, 4);
        Append(out, " %d %.9g %.9g", t.alignment, (double)t.max_width, (double)t.line_spacing);
        Floats(out, t.outline_color, 4);
        Append(out, " %.9g %d %d %d\n", (double)t.outline_width, t.sorting_layer, t.order_in_layer, t.rich_text);
    }
}

}  // namespace

char* SceneTemplate_WriteText(const SceneTemplate* scene, int kind, size_t* length) {
    if (length) *length = 0;
    if (!scene) return nullptr;
    TextOut out{};
    Put(&out, kind == SCENE_TEMPLATE_PREFAB ? "KST_PREFAB 1\n" : "KST_SCENE 3\n");
    for (int32_t i = 0; i < scene->object_count; i++) {
        const SceneTemplateObject& o = scene->objects[i];
        Append(&out, "object %u %u\n", o.id, o.parent_id);
        if (o.name) {
            Put(&out, "name");
            Quoted(&out, o.name);
            PutChar(&out, '\n');
        }
        if (o.tag) {
            Put(&out, "tag");
            Quoted(&out, o.tag);
            PutChar(&out, '\n');
        }
        Append(&out, "layer %d\nactive %d\nposition", o.layer, o.active);
        Floats(&out, o.position, 3);
        Put(&out, "\nrotation");
        Floats(&out, o.rotation, 3);
        Put(&out, "\nscale");
        Floats(&out, o.scale, 3);
        PutChar(&out, '\n');
        WriteShortcuts(&out, o);
        for (int32_t c = 0; c < o.component_count; c++) {
            const SceneTemplateComponent& component = scene->components[o.first_component + c];
            Put(&out, "component");
            Quoted(&out, component.type_name);
            Append(&out, " %d\n", component.enabled);
            for (int32_t f = 0; f < component.field_count; f++) {
                const SceneTemplateField& field = scene->fields[component.first_field + f];
                Put(&out, "field");
                Quoted(&out, field.name);
                if (field.value && *field.value) {
                    PutChar(&out, ' ');
                    Put(&out, field.value);
                    // The reader drops one carriage return at a line's end: keep a value's own.
                    if (out.length && out.data[out.length - 1] == '\r') PutChar(&out, '\r');
                }
                PutChar(&out, '\n');
            }
            Put(&out, "end_component\n");
        }
        Put(&out, "end\n");
    }
    char* text = out.failed ? nullptr : SceneTemplate_CopyText(out.data, out.length);
    free(out.data);
    if (text && length) *length = out.length;
    return text;
}

char* SceneTemplate_CopyText(const char* text, size_t length) {
    char* copy = static_cast<char*>(SDL_malloc(length + 1));
    if (!copy) return nullptr;
    if (length) memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}
