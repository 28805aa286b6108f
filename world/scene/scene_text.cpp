// Reading scene and prefab text into a SceneTemplate. Lines and tokens are cut
// in place; the template keeps the buffer and points into it.

#include "world/scene/scene_template.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/file/file.h"
#include "world/scene/scene_text_tokens.h"

namespace {

// Parsing state carried from line to line; objects do not nest, and a component is only ever open
// inside the open object.
struct ParseState {
    SceneTemplate* scene;
    int32_t object;      // open object, -1 none
    int32_t component;   // open component, -1 none
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

template <typename T>
bool Grow(T** items, int32_t* capacity, int32_t needed) {
    if (needed <= *capacity) return true;
    int32_t next = *capacity > 0 ? *capacity : 64;
    while (next < needed) {
        if (next > (1 << 29)) return false;
        next *= 2;
    }
    T* grown = static_cast<T*>(realloc(*items, sizeof(T) * (size_t)next));
    if (!grown) return false;
    *items = grown;
    *capacity = next;
    return true;
}

void DefaultObject(SceneTemplateObject* object, uint32_t id, uint32_t parent) {
    // Zeroing first leaves every reference null and every resolved id 0; the lines below set the
    // values that differ from zero before any property line is read.
    memset(object, 0, sizeof *object);
    object->id = id;
    object->parent_id = parent;
    object->active = 1;
    object->scale[0] = object->scale[1] = object->scale[2] = 1.0f;
    object->camera.culling_mask = 0xFFFFFFFFu;
    object->camera.volume_mask = 1;
    object->sprite_renderer.adaptive_stretch = 0.5f;
    const float silhouette[4] = {1.0f, 1.0f, 1.0f, 0.5f};
    memcpy(object->sprite_renderer.silhouette_color, silhouette, sizeof silhouette);
    object->text_renderer.rich_text = 1;
}

// Takes the cursor by value, so it only looks at the next token and does not consume blanks.
bool StartsQuoted(char* cursor) {
    while (IsBlank(*cursor)) cursor++;
    return *cursor == '"';
}

// Keeps a value only when it lies in 0..high and falls back to 0 otherwise; for example Clamp3(5,
// 2) and Clamp3(-1, 2) both give 0.
int32_t Clamp3(int64_t value, int64_t high) { return value >= 0 && value <= high ? (int32_t)value : 0; }

bool ParseCamera(char** cursor, SceneCameraBlock* camera) {
    // Works on a copy that is written back only at the end, so a malformed camera line leaves the
    // earlier block untouched.
    SceneCameraBlock c = *camera;
    int64_t enabled, clear, ortho;
    // The clear flags must be 0, 1 or 2; any other value rejects the whole line.
    if (!SceneText_Int(cursor, &enabled) || !SceneText_Int(cursor, &clear) || clear < 0 || clear > 2) return false;
    if (!SceneText_Floats(cursor, c.background, 4) || !SceneText_Int(cursor, &ortho)) return false;
    float four[4];
    if (!SceneText_Floats(cursor, four, 4)) return false;
    c.fov = four[0];
    c.size = four[1];
    c.near_clip = four[2];
    c.far_clip = four[3];
    if (!SceneText_Floats(cursor, c.viewport, 4) || !SceneText_Floats(cursor, &c.depth, 1)) return false;
    c.present = 1;
    c.enabled = enabled != 0;
    c.clear_flags = (int32_t)clear;
    c.orthographic = ortho != 0;
    // The trailing values are reset before the optional reads, so a second camera line without
    // them does not keep the values of the first.
    c.post_processing = 0;
    c.antialiasing = 0;
    c.culling_mask = 0xFFFFFFFFu;
    c.volume_mask = 1;
    c.volume_trigger = 0;
    int64_t value;
    // Optional trailing values, each read only when the one before it was read; reading stops at
    // the first missing one, which keeps its default.
    if (SceneText_Int(cursor, &value)) {
        c.post_processing = value != 0;
        if (SceneText_Int(cursor, &value)) {
            // Only a value of exactly 1 turns antialiasing on; 2 or any other value turns it off.
            c.antialiasing = value == 1;
            if (SceneText_Int(cursor, &value)) {
                // An out-of-range mask falls back to all bits rather than failing the line; the
                // volume mask and trigger below fall back to 1 and 0 in the same way.
                c.culling_mask = (value >= 0 && value <= 0xFFFFFFFFll) ? (uint32_t)value : 0xFFFFFFFFu;
                if (SceneText_Int(cursor, &value)) {
                    c.volume_mask = (value >= 0 && value <= 0xFFFFFFFFll) ? (uint32_t)value : 1u;
                    if (SceneText_Int(cursor, &value))
                        c.volume_trigger = (value >= 1 && value <= 0xFFFFFFFFll) ? (uint32_t)value : 0u;
                }
            }
        }
    }
    *camera = c;
    return true;
}

bool ParseSpriteRenderer(char** cursor, SceneSpriteRendererBlock* block) {
    SceneSpriteRendererBlock s = *block;
    int64_t enabled, flip_x, flip_y;
    char* sprite;
    // The enabled flag, sprite token, color and both flips are required; if any of them fails, the
    // line is rejected and the block is unchanged.
    if (!SceneText_Int(cursor, &enabled) || !SceneText_Token(cursor, &sprite)) return false;
    if (!SceneText_Floats(cursor, s.color, 4) || !SceneText_Int(cursor, &flip_x) || !SceneText_Int(cursor, &flip_y))
        return false;
    s.present = 1;
    s.enabled = enabled != 0;
    s.sprite_ref = sprite;
    s.flip_x = flip_x != 0;
    s.flip_y = flip_y != 0;
    *block = s;

    // Optional groups, each nested in the one before: a group counts only when
    // all of its values read well, and reading stops at the first that does not.
    int64_t a, b;
    // From here on the groups write straight into the block, so a field a line leaves out keeps
    // its default or the value an earlier line gave it.
    if (!SceneText_Int(cursor, &a) || !SceneText_Int(cursor, &b)) return true;
    block->sorting_layer = (int32_t)a;
    block->order_in_layer = (int32_t)b;
    if (!SceneText_Int(cursor, &a)) return true;
    block->unlit = a != 0;
    int64_t draw_mode, tile_mode;
    float size[2], stretch;
    if (!SceneText_Int(cursor, &draw_mode) || !SceneText_Floats(cursor, size, 2) || !SceneText_Int(cursor, &tile_mode) ||
        !SceneText_Floats(cursor, &stretch, 1))
        return true;
    block->draw_mode = Clamp3(draw_mode, 2);
    block->size[0] = size[0];
    block->size[1] = size[1];
    block->tile_mode = tile_mode == 1;
    // The stretch is clamped to 0..1; for example 1.7 becomes 1.0 and -0.2 becomes 0.0.
    block->adaptive_stretch = stretch < 0.0f ? 0.0f : (stretch > 1.0f ? 1.0f : stretch);
    if (!SceneText_Int(cursor, &a)) return true;
    block->mask_interaction = Clamp3(a, 2);
    // The material is recognised only as a quoted token.
    if (StartsQuoted(*cursor)) {
        char* material;
        if (!SceneText_Token(cursor, &material)) return true;
        block->material_ref = material;
    }
    if (!SceneText_Int(cursor, &a)) return true;
    block->sort_point = Clamp3(a, 2);
    float silhouette[4];
    // Occlusion and the silhouette color form one group: both must read before either one is
    // stored.
    if (!SceneText_Int(cursor, &a) || !SceneText_Floats(cursor, silhouette, 4)) return true;
    block->occlusion = Clamp3(a, 3);
    memcpy(block->silhouette_color, silhouette, sizeof silhouette);
    if (StartsQuoted(*cursor)) {
        char* material;
        if (SceneText_Token(cursor, &material)) block->silhouette_material_ref = material;
    }
    return true;
}

bool ParseMeshRenderer(char** cursor, SceneMeshRendererBlock* block) {
    int64_t enabled;
    // Only the enabled flag is required; present is set as soon as it reads.
    if (!SceneText_Int(cursor, &enabled)) return false;
    block->present = 1;
    block->enabled = enabled != 0;
    if (StartsQuoted(*cursor)) {
        char* material;
        // A quoted material that fails to read ends the line early but still counts as success, so
        // the sorting values are not read.
        if (!SceneText_Token(cursor, &material)) return true;
        block->material_ref = material;
    }
    int64_t layer, order;
    // The layer and the order are stored only as a pair.
    if (SceneText_Int(cursor, &layer) && SceneText_Int(cursor, &order)) {
        block->sorting_layer = (int32_t)layer;
        block->order_in_layer = (int32_t)order;
    }
    return true;
}

bool ParseLight(char** cursor, SceneLightBlock* block) {
    int64_t enabled, type;
    float color[4], intensity;
    // All values are read into locals first, so the block changes only when the whole line reads.
    if (!SceneText_Int(cursor, &enabled) || !SceneText_Int(cursor, &type) || !SceneText_Floats(cursor, color, 4) ||
        !SceneText_Floats(cursor, &intensity, 1))
        return false;
    block->present = 1;
    block->enabled = enabled != 0;
    block->type = (int32_t)type;
    memcpy(block->color, color, sizeof color);
    block->intensity = intensity;
    return true;
}

bool ParseTextRenderer(char** cursor, SceneTextRendererBlock* block) {
    SceneTextRendererBlock t = *block;
    int64_t enabled, alignment, layer, order;
    char *font, *text;
    float two[2];
    if (!SceneText_Int(cursor, &enabled) || !SceneText_Token(cursor, &font) || !SceneText_Token(cursor, &text) ||
        !SceneText_Floats(cursor, &t.size, 1) || !SceneText_Floats(cursor, t.color, 4) ||
        !SceneText_Int(cursor, &alignment) || !SceneText_Floats(cursor, two, 2) ||
        !SceneText_Floats(cursor, t.outline_color, 4) || !SceneText_Floats(cursor, &t.outline_width, 1) ||
        !SceneText_Int(cursor, &layer) || !SceneText_Int(cursor, &order))
        return false;
    // Cuts the text in place by writing a NUL into the file buffer; for example a 5000-byte text
    // keeps its first 4095 bytes.
    if (strlen(text) > SCENE_TEXT_MAX) text[SCENE_TEXT_MAX] = 0;
    t.present = 1;
    t.enabled = enabled != 0;
    t.font_ref = font;
    t.text = text;
    t.alignment = (int32_t)alignment;
    t.max_width = two[0];
    t.line_spacing = two[1];
    t.sorting_layer = (int32_t)layer;
    t.order_in_layer = (int32_t)order;
    // Rich text defaults to on and is turned off only by a trailing zero.
    t.rich_text = 1;
    int64_t rich;
    if (SceneText_Int(cursor, &rich)) t.rich_text = rich != 0;
    *block = t;
    return true;
}

// One line against the open object and component. Returns false with *message set.
bool ParseLine(ParseState* state, char* line, const char** message) {
    SceneTemplate* scene = state->scene;
    char* cursor = line;
    while (IsBlank(*cursor)) cursor++;
    if (*cursor == 0) return true;
    char* keyword;
    // Also covers a keyword the tokenizer cannot cut, which is treated like a blank line.
    if (!SceneText_Token(&cursor, &keyword)) return true;  // unterminated quoted keyword: skipped
    // "next_id" is accepted and ignored in any state, even inside a component.
    if (strcmp(keyword, "next_id") == 0) return true;

    if (state->object < 0) {
        if (strcmp(keyword, "object") != 0) {
            *message = "obje disinda ozellik";
            return false;
        }
        int64_t id, parent;
        // An id must lie in 1..2^32-1, and a parent in 0..2^32-1 where 0 means a root; an id of 0
        // is rejected.
        if (!SceneText_Int(&cursor, &id) || !SceneText_Int(&cursor, &parent) || id <= 0 || id > 0xFFFFFFFFll ||
            parent < 0 || parent > 0xFFFFFFFFll) {
            *message = "bozuk obje basligi";
            return false;
        }
        if (!Grow(&scene->objects, &scene->object_capacity, scene->object_count + 1)) {
            *message = "bellek";
            return false;
        }
        SceneTemplateObject* object = &scene->objects[scene->object_count];
        DefaultObject(object, (uint32_t)id, (uint32_t)parent);
        // Components of one object stay contiguous in the array, because a component opens only
        // while its object is the open one.
        object->first_component = scene->component_count;
        state->object = scene->object_count++;
        return true;
    }

    SceneTemplateObject* object = &scene->objects[state->object];
    if (state->component >= 0) {
        SceneTemplateComponent* component = &scene->components[state->component];
        if (strcmp(keyword, "end_component") == 0) {
            state->component = -1;
            return true;
        }
        if (strcmp(keyword, "field") != 0) {
            *message = "'end_component' eksik";
            return false;
        }
        char* name;
        if (!SceneText_Token(&cursor, &name)) {
            *message = "bozuk field";
            return false;
        }
        while (IsBlank(*cursor)) cursor++;
        if (!Grow(&scene->fields, &scene->field_capacity, scene->field_count + 1)) {
            *message = "bellek";
            return false;
        }
        SceneTemplateField* field = &scene->fields[scene->field_count++];
        field->name = name;
        // The value keeps the rest of the line as raw text, leading blanks stripped, for later
        // resolution by kind word; its handle starts at 0.
        field->value = cursor;
        field->handle = 0;
        // The object's count was raised when the component opened, so here only the component's
        // field count grows.
        component->field_count++;
        return true;
    }

    // Objects do not nest: a new "object" line while one is open means the previous one lacks its
    // "end".
    if (strcmp(keyword, "object") == 0) {
        *message = "'end' eksik";
        return false;
    }
    if (strcmp(keyword, "end") == 0) {
        state->object = -1;
        return true;
    }
    if (strcmp(keyword, "name") == 0) {
        char* name;
        // Unlike a tag, a name that fails to read is skipped without an error and the earlier name
        // is kept.
        if (SceneText_Token(&cursor, &name)) object->name = name;
        return true;
    }
    if (strcmp(keyword, "layer") == 0) {
        int64_t layer;
        // The layer must lie in 0..31 to fit the object's layer field.
        if (!SceneText_Int(&cursor, &layer) || layer < 0 || layer > 31) {
            *message = "bozuk layer";
            return false;
        }
        object->layer = (uint8_t)layer;
        return true;
    }
    if (strcmp(keyword, "tag") == 0) {
        char* tag;
        if (!SceneText_Token(&cursor, &tag)) {
            *message = "bozuk tag";
            return false;
        }
        object->tag = tag;
        return true;
    }
    if (strcmp(keyword, "active") == 0) {
        int64_t active;
        if (!SceneText_Int(&cursor, &active)) {
            *message = "bozuk active";
            return false;
        }
        object->active = active != 0;
        return true;
    }
    struct VectorLine {
        const char* keyword;
        float* target;
        const char* message;
    };
    // Maps each vector keyword to its target, so all three share one read path; exactly three
    // floats are needed or the line fails with that keyword's message.
    const VectorLine vectors[] = {{"position", object->position, "bozuk position"},
                                  {"rotation", object->rotation, "bozuk rotation"},
                                  {"scale", object->scale, "bozuk scale"}};
    for (const VectorLine& vector : vectors) {
        if (strcmp(keyword, vector.keyword) != 0) continue;
        float values[3];
        if (!SceneText_Floats(&cursor, values, 3)) {
            *message = vector.message;
            return false;
        }
        memcpy(vector.target, values, sizeof values);
        return true;
    }
    if (strcmp(keyword, "camera") == 0) {
        // Because *message came in null, it stays null exactly when the block parsed, so this
        // return mirrors the parser's result.
        if (!ParseCamera(&cursor, &object->camera)) *message = "bozuk camera";
        return *message == nullptr;
    }
    if (strcmp(keyword, "sprite_renderer") == 0) {
        if (!ParseSpriteRenderer(&cursor, &object->sprite_renderer)) *message = "bozuk sprite_renderer";
        return *message == nullptr;
    }
    if (strcmp(keyword, "mesh_filter") == 0) {
        int64_t mesh;
        if (!SceneText_Int(&cursor, &mesh) || mesh < 0 || mesh > 5) {
            *message = "bozuk mesh_filter";
            return false;
        }
        object->mesh_filter.present = 1;
        // The text numbers built-in meshes from 0, while the block stores them from 1; for example
        // "mesh_filter 2" stores 3 and 5 stores 6.
        object->mesh_filter.mesh = (int32_t)mesh + 1;
        return true;
    }
    if (strcmp(keyword, "mesh_renderer") == 0) {
        if (!ParseMeshRenderer(&cursor, &object->mesh_renderer)) *message = "bozuk mesh_renderer";
        return *message == nullptr;
    }
    if (strcmp(keyword, "light") == 0) {
        if (!ParseLight(&cursor, &object->light)) *message = "bozuk light";
        return *message == nullptr;
    }
    if (strcmp(keyword, "text_renderer") == 0) {
        if (!ParseTextRenderer(&cursor, &object->text_renderer)) *message = "bozuk text_renderer";
        return *message == nullptr;
    }
    if (strcmp(keyword, "component") == 0) {
        char* type_name;
        int64_t enabled;
        if (!SceneText_Token(&cursor, &type_name) || !SceneText_Int(&cursor, &enabled)) {
            *message = "bozuk component";
            return false;
        }
        if (!Grow(&scene->components, &scene->component_capacity, scene->component_count + 1)) {
            *message = "bellek";
            return false;
        }
        SceneTemplateComponent* component = &scene->components[scene->component_count];
        component->type_name = type_name;
        component->enabled = enabled != 0;
        // The fields that follow are appended after every field already read, which keeps each
        // component's fields contiguous from first_field.
        component->first_field = scene->field_count;
        component->field_count = 0;
        state->component = scene->component_count++;
        object->component_count++;
        return true;
    }
    if (strcmp(keyword, "field") == 0) {
        *message = "component disinda field";
        return false;
    }
    if (strcmp(keyword, "end_component") == 0) {
        *message = "component olmadan end_component";
        return false;
    }
    // An unknown keyword inside an object is skipped, so an object line the parser does not know
    // is accepted without an error.
    return true;  // unknown keywords inside an object are ignored
}

// "KST_SCENE %d" / "KST_PREFAB %d": the magic word, optional blanks, a number.
bool ReadHeader(const char* line, const char* magic, long* version) {
    // The magic word is matched as a prefix and the number may follow with no blank between; for
    // example "KST_SCENE3" reads version 3. Any text after the number is not checked.
    size_t length = strlen(magic);
    if (strncmp(line, magic, length) != 0) return false;
    const char* cursor = line + length;
    while (*cursor == ' ' || *cursor == '\t' || *cursor == '\n' || *cursor == '\v' || *cursor == '\f' ||
           *cursor == '\r')
        cursor++;
    char* end = nullptr;
    errno = 0;
    long value = strtol(cursor, &end, 10);
    // Rejects a header with no digits or a number that overflows a long.
    if (end == cursor || errno != 0) return false;
    *version = value;
    return true;
}

int CompareId(const void* a, const void* b) {
    uint32_t x = static_cast<const SceneIdIndexEntry*>(a)->id;
    uint32_t y = static_cast<const SceneIdIndexEntry*>(b)->id;
    // Compares instead of subtracting, since a difference of two uint32 ids could wrap and reverse
    // the order.
    return x < y ? -1 : (x > y ? 1 : 0);
}

void Report(char* error, int error_size, int line, const char* message) {
    // With a line number of 0 only the bare message is written, with no "satir" prefix.
    if (!error || error_size <= 0) return;
    if (line > 0)
        snprintf(error, (size_t)error_size, "satir %d: %s", line, message);
    else
        snprintf(error, (size_t)error_size, "%s", message);
}

// Frees the template without touching per-field stores.
void FreeBare(SceneTemplate* scene) {
    free(scene->id_index);
    free(scene->objects);
    free(scene->components);
    free(scene->fields);
    // The buffer is released with KST_FreeFile, matching how it was handed in.
    KST_FreeFile(scene->text);
    free(scene);
}

}  // namespace

SceneTemplate* SceneTemplate_ParseText(char* text, int kind, char* error, int error_size) {
    // Clearing the error first means a successful parse leaves an empty error text.
    if (error && error_size > 0) error[0] = 0;
    SceneTemplate* scene = static_cast<SceneTemplate*>(calloc(1, sizeof(SceneTemplate)));
    if (!scene) {
        // The buffer is owned from the moment of the call, so it is released even when the
        // template itself cannot be made.
        KST_FreeFile(text);
        Report(error, error_size, 0, "bellek");
        return nullptr;
    }
    scene->text = text;
    const bool prefab = kind == SCENE_TEMPLATE_PREFAB;
    if (!text) {
        if (!prefab) return scene;
        FreeBare(scene);
        Report(error, error_size, 1, "prefab bos");
        return nullptr;
    }

    ParseState state = {scene, -1, -1};
    int line_number = 0;
    char* line = text;
    for (;;) {
        char* end = strchr(line, '\n');
        // Lines are cut in place by turning each newline into a NUL; the stripped carriage return
        // lets files with CRLF endings parse the same way.
        if (end) *end = 0;
        size_t length = strlen(line);
        if (length > 0 && line[length - 1] == '\r') line[length - 1] = 0;
        line_number++;
        const char* message = nullptr;
        if (line_number == 1) {
            long version = 0;
            // A prefab accepts version 1 only; a scene accepts 2 or 3.
            bool ok = prefab ? ReadHeader(line, "KST_PREFAB", &version) && version == 1
                             : ReadHeader(line, "KST_SCENE", &version) && (version == 2 || version == 3);
            if (!ok)
                message = prefab ? "Vesk prefab'i degil veya surum desteklenmiyor"
                                 : "Vesk sahnesi degil veya surum desteklenmiyor";
        } else {
            // Only the message matters here, since it is set whenever the line fails.
            ParseLine(&state, line, &message);
        }
        if (message) {
            Report(error, error_size, line_number, message);
            FreeBare(scene);
            return nullptr;
        }
        if (!end) break;
        line = end + 1;
    }

    const char* message = nullptr;
    // Errors found after the loop are reported against the last line read.
    if (state.object >= 0)
        message = "dosya beklenmedik yerde bitti";
    else if (prefab && scene->object_count == 0)
        message = "prefab bos";
    if (!message && scene->object_count > 0) {
        scene->id_index =
            static_cast<SceneIdIndexEntry*>(malloc(sizeof(SceneIdIndexEntry) * (size_t)scene->object_count));
        if (!scene->id_index) {
            message = "bellek";
        } else {
            for (int32_t i = 0; i < scene->object_count; i++) scene->id_index[i] = {scene->objects[i].id, i};
            // After sorting, any duplicate ids sit next to each other, so one pass over neighbours
            // finds them.
            qsort(scene->id_index, (size_t)scene->object_count, sizeof(SceneIdIndexEntry), CompareId);
            for (int32_t i = 1; i < scene->object_count && !message; i++)
                if (scene->id_index[i].id == scene->id_index[i - 1].id) message = "ayni obje numarasi iki kez var";
        }
    }
    if (message) {
        Report(error, error_size, line_number, message);
        FreeBare(scene);
        return nullptr;
    }
    return scene;
}

int32_t SceneTemplate_ObjectCount(const SceneTemplate* scene) { return scene ? scene->object_count : 0; }

int32_t SceneTemplate_FindObject(const SceneTemplate* scene, uint32_t id) {
    // An empty template has no index, so every lookup returns -1.
    if (!scene || !scene->id_index) return -1;
    int32_t low = 0, high = scene->object_count - 1;
    while (low <= high) {
        // Halving the distance from low avoids overflow in low + high. For example, with sorted
        // ids 3, 7 and 9, a search for 7 checks middle 1 and returns that object's position.
        int32_t middle = low + (high - low) / 2;
        uint32_t value = scene->id_index[middle].id;
        if (value == id) return scene->id_index[middle].object;
        if (value < id)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return -1;
}

void SceneTemplate_FreeBare(SceneTemplate* scene) {
    // Accepts null; unlike SceneTemplate_Free, it releases none of the per-field stores.
    if (scene) FreeBare(scene);
}
