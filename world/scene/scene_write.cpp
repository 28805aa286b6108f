// Writing a SceneTemplate back as text in the grammar it was read from.
// Floats use "%.9g" so that reading the text gives the same bits.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <SDL.h>

#include "world/scene/scene_template.h"

namespace {

void Append(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string* out, const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length < 0) return;
    if ((size_t)length < sizeof buffer) {
        out->append(buffer, (size_t)length);
        return;
    }
    std::string big((size_t)length + 1, '\0');
    va_start(args, format);
    vsnprintf(&big[0], big.size(), format, args);
    va_end(args);
    out->append(big.c_str(), (size_t)length);
}

void Quoted(std::string* out, const char* text) {
    out->push_back(' ');
    out->push_back('"');
    for (const char* c = text ? text : ""; *c; c++) {
        if (*c == '"' || *c == '\\') {
            out->push_back('\\');
            out->push_back(*c);
        } else if (*c == '\n') {
            out->append("\\n");
        } else {
            out->push_back(*c);
        }
    }
    out->push_back('"');
}

void Floats(std::string* out, const float* values, int count) {
    for (int i = 0; i < count; i++) Append(out, " %.9g", (double)values[i]);
}

void WriteShortcuts(std::string* out, const SceneTemplateObject& o) {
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
        out->push_back('\n');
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
    std::string out;
    out.append(kind == SCENE_TEMPLATE_PREFAB ? "KST_PREFAB 1\n" : "KST_SCENE 3\n");
    for (int32_t i = 0; i < scene->object_count; i++) {
        const SceneTemplateObject& o = scene->objects[i];
        Append(&out, "object %u %u\n", o.id, o.parent_id);
        if (o.name) {
            out.append("name");
            Quoted(&out, o.name);
            out.push_back('\n');
        }
        if (o.tag) {
            out.append("tag");
            Quoted(&out, o.tag);
            out.push_back('\n');
        }
        Append(&out, "layer %d\nactive %d\nposition", o.layer, o.active);
        Floats(&out, o.position, 3);
        out.append("\nrotation");
        Floats(&out, o.rotation, 3);
        out.append("\nscale");
        Floats(&out, o.scale, 3);
        out.push_back('\n');
        WriteShortcuts(&out, o);
        for (int32_t c = 0; c < o.component_count; c++) {
            const SceneTemplateComponent& component = scene->components[o.first_component + c];
            out.append("component");
            Quoted(&out, component.type_name);
            Append(&out, " %d\n", component.enabled);
            for (int32_t f = 0; f < component.field_count; f++) {
                const SceneTemplateField& field = scene->fields[component.first_field + f];
                out.append("field");
                Quoted(&out, field.name);
                if (field.value && *field.value) {
                    out.push_back(' ');
                    out.append(field.value);
                    // The reader drops one carriage return at a line's end: keep a value's own.
                    if (out.back() == '\r') out.push_back('\r');
                }
                out.push_back('\n');
            }
            out.append("end_component\n");
        }
        out.append("end\n");
    }
    char* text = SceneTemplate_CopyText(out.c_str(), out.size());
    if (text && length) *length = out.size();
    return text;
}

char* SceneTemplate_CopyText(const char* text, size_t length) {
    char* copy = static_cast<char*>(SDL_malloc(length + 1));
    if (!copy) return nullptr;
    if (length) memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}
