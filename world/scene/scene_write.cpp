// Writing a SceneTemplate back as text in the grammar it was read from.
// Floats use "%.9g" so that reading the text gives the same bits.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL.h>

#include "core/text/text_buffer.h"
#include "world/scene/scene_template.h"

namespace {

// Writes a blank and then text as a quoted token that SceneText_Token unescapes back to the same
// text. Quotes and backslashes get a backslash, and a line feed becomes \n, which is the one
// escape that token reader turns into something other than the next character. A null text writes
// "".
void Quoted(TextBuffer* out, const char* text) {
    TextBuffer_AppendText(out, " \"");
    for (const char* c = text ? text : ""; *c; c++) {
        if (*c == '"' || *c == '\\') {
            TextBuffer_AppendChar(out, '\\');
            TextBuffer_AppendChar(out, *c);
        } else if (*c == '\n') {
            TextBuffer_AppendText(out, "\\n");
        } else {
            TextBuffer_AppendChar(out, *c);
        }
    }
    TextBuffer_AppendChar(out, '"');
}

void Floats(TextBuffer* out, const float* values, int count) {
    // Each value carries its own leading blank, so callers can append values directly after a
    // keyword or a previous field.
    for (int i = 0; i < count; i++) TextBuffer_Append(out, " %.9g", (double)values[i]);
}

// Writes one line for each present built-in block, in a fixed order, with positional fields.
// Absent blocks write nothing. The optional material references are written only when they are
// set, so those lines have one token fewer for each null reference. sprite_ref, font_ref and text
// are always quoted.
void WriteShortcuts(TextBuffer* out, const SceneTemplateObject& o) {
    const SceneCameraBlock& c = o.camera;
    if (c.present) {
        TextBuffer_Append(out, "camera %d %d", c.enabled, c.clear_flags);
        Floats(out, c.background, 4);
        TextBuffer_Append(out, " %d %.9g %.9g %.9g %.9g", c.orthographic, (double)c.fov, (double)c.size,
                          (double)c.near_clip, (double)c.far_clip);
        Floats(out, c.viewport, 4);
        TextBuffer_Append(out, " %.9g %d %d %u %u %u\n", (double)c.depth, c.post_processing, c.antialiasing,
                          c.culling_mask, c.volume_mask, c.volume_trigger);
    }
    const SceneSpriteRendererBlock& s = o.sprite_renderer;
    if (s.present) {
        TextBuffer_Append(out, "sprite_renderer %d", s.enabled);
        Quoted(out, s.sprite_ref);
        Floats(out, s.color, 4);
        TextBuffer_Append(out, " %d %d %d %d %d %d", s.flip_x, s.flip_y, s.sorting_layer, s.order_in_layer, s.unlit,
                          s.draw_mode);
        Floats(out, s.size, 2);
        TextBuffer_Append(out, " %d %.9g %d", s.tile_mode, (double)s.adaptive_stretch, s.mask_interaction);
        if (s.material_ref) Quoted(out, s.material_ref);
        TextBuffer_Append(out, " %d %d", s.sort_point, s.occlusion);
        Floats(out, s.silhouette_color, 4);
        if (s.silhouette_material_ref) Quoted(out, s.silhouette_material_ref);
        TextBuffer_AppendChar(out, '\n');
    }
    // The mesh is written one lower than it is stored: a stored 1 becomes "mesh_filter 0".
    if (o.mesh_filter.present) TextBuffer_Append(out, "mesh_filter %d\n", o.mesh_filter.mesh - 1);
    const SceneMeshRendererBlock& m = o.mesh_renderer;
    if (m.present) {
        TextBuffer_Append(out, "mesh_renderer %d", m.enabled);
        if (m.material_ref) Quoted(out, m.material_ref);
        TextBuffer_Append(out, " %d %d\n", m.sorting_layer, m.order_in_layer);
    }
    const SceneLightBlock& l = o.light;
    if (l.present) {
        TextBuffer_Append(out, "light %d %d", l.enabled, l.type);
        Floats(out, l.color, 4);
        TextBuffer_Append(out, " %.9g\n", (double)l.intensity);
    }
    const SceneTextRendererBlock& t = o.text_renderer;
    if (t.present) {
        TextBuffer_Append(out, "text_renderer %d", t.enabled);
        Quoted(out, t.font_ref);
        Quoted(out, t.text);
        TextBuffer_Append(out, " %.9g", (double)t.size);
        Floats(out, t.color, 4);
        TextBuffer_Append(out, " %d %.9g %.9g", t.alignment, (double)t.max_width, (double)t.line_spacing);
        Floats(out, t.outline_color, 4);
        TextBuffer_Append(out, " %.9g %d %d %d\n", (double)t.outline_width, t.sorting_layer, t.order_in_layer,
                          t.rich_text);
    }
}

}  // namespace

// Returns an SDL_malloc'd string ending in a terminator and sets *length to its size without the
// terminator. On a null scene or a failed buffer the result is null and *length stays 0.
char* SceneTemplate_WriteText(const SceneTemplate* scene, int kind, size_t* length) {
    if (length) *length = 0;
    if (!scene) return nullptr;
    TextBuffer out{};
    // The header line names the kind and its format number. Any kind other than
    // SCENE_TEMPLATE_PREFAB is written as a scene.
    TextBuffer_AppendText(&out, kind == SCENE_TEMPLATE_PREFAB ? "KST_PREFAB 1\n" : "KST_SCENE 3\n");
    // Objects are written in array order. Each object's components, and each component's fields,
    // are ranges into the scene's shared arrays, given by a first index plus a count.
    for (int32_t i = 0; i < scene->object_count; i++) {
        const SceneTemplateObject& o = scene->objects[i];
        TextBuffer_Append(&out, "object %u %u\n", o.id, o.parent_id);
        if (o.name) {
            TextBuffer_AppendText(&out, "name");
            Quoted(&out, o.name);
            TextBuffer_AppendChar(&out, '\n');
        }
        if (o.tag) {
            TextBuffer_AppendText(&out, "tag");
            Quoted(&out, o.tag);
            TextBuffer_AppendChar(&out, '\n');
        }
        // Layer, active and the three transform lines are always written. The name and tag lines
        // appear only for non-null strings.
        TextBuffer_Append(&out, "layer %d\nactive %d\nposition", o.layer, o.active);
        Floats(&out, o.position, 3);
        TextBuffer_AppendText(&out, "\nrotation");
        Floats(&out, o.rotation, 3);
        TextBuffer_AppendText(&out, "\nscale");
        Floats(&out, o.scale, 3);
        TextBuffer_AppendChar(&out, '\n');
        WriteShortcuts(&out, o);
        for (int32_t c = 0; c < o.component_count; c++) {
            const SceneTemplateComponent& component = scene->components[o.first_component + c];
            TextBuffer_AppendText(&out, "component");
            Quoted(&out, component.type_name);
            TextBuffer_Append(&out, " %d\n", component.enabled);
            for (int32_t f = 0; f < component.field_count; f++) {
                const SceneTemplateField& field = scene->fields[component.first_field + f];
                TextBuffer_AppendText(&out, "field");
                Quoted(&out, field.name);
                // A null or empty value writes only the quoted name. Any other value is appended
                // raw and unquoted, as already formatted text.
                if (field.value && *field.value) {
                    TextBuffer_AppendChar(&out, ' ');
                    TextBuffer_AppendText(&out, field.value);
                    // The reader drops one carriage return at a line's end: keep a value's own.
                    if (out.length && out.text[out.length - 1] == '\r') TextBuffer_AppendChar(&out, '\r');
                }
                TextBuffer_AppendChar(&out, '\n');
            }
            TextBuffer_AppendText(&out, "end_component\n");
        }
        TextBuffer_AppendText(&out, "end\n");
    }
    // The text is copied out so that the result is SDL_malloc memory and stays valid after
    // TextBuffer_Free releases the buffer.
    char* text = out.failed ? nullptr : SceneTemplate_CopyText(out.text, out.length);
    if (text && length) *length = out.length;
    TextBuffer_Free(&out);
    return text;
}

// Copies length bytes plus a terminator. With length 0 the text is never read, and the result is
// an empty string.
char* SceneTemplate_CopyText(const char* text, size_t length) {
    char* copy = static_cast<char*>(SDL_malloc(length + 1));
    if (!copy) return nullptr;
    if (length) memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}
