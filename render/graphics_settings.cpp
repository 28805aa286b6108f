// Graphics.txt and the sorting-layer table.

#include "render/graphics_settings.h"

#include <atomic>
#include <cstdarg>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/app.h"
#include "core/file/file.h"
#include "render/renderer.h"

namespace {

// Axes whose length is not above this are treated as having no direction.
const float kSmallAxis = 1e-6f;

// 32 random bits for new layer ids: a 64-bit linear congruential generator
// seeded from the clock on first use.
uint32_t RandomBits() {
    // 0 marks the generator as unseeded, so the first call mixes the clock with the variable's
    // address to start it.
    static std::atomic<uint64_t> state{0};
    uint64_t s = state.load(std::memory_order_relaxed);
    if (s == 0)
        s = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^ uint64_t(uintptr_t(&state));
    s = s * 0xff1cd035ull + 0x05;
    state.store(s, std::memory_order_relaxed);
    // Returns the high 32 bits, which in a power-of-two linear congruential generator vary more
    // than the low ones.
    return uint32_t(s >> 32);
}

// Orders saturate to the 16-bit signed range: 40000 becomes 32767 and -50000 becomes -32768.
int32_t ClampOrder(int64_t order) {
    return order < -32768 ? -32768 : (order > 32767 ? 32767 : int32_t(order));
}

// Stores a normalised axis; a near-zero one leaves the axis unchanged.
bool SetAxis(float axis[3], float x, float y, float z) {
    float length = std::sqrt(x * x + y * y + z * z);
    // Written as !(length > kSmallAxis) so a NaN length is rejected too, leaving the axis as it
    // was.
    if (!(length > kSmallAxis)) return false;
    axis[0] = x / length;
    axis[1] = y / length;
    axis[2] = z / length;
    return true;
}

// Row index of the layer with this id, or -1 when none has it.
int FindRow(const GraphicsSettings& settings, uint32_t id) {
    for (int i = 0; i < settings.layer_count; i++)
        if (settings.layers[i].id == id) return i;
    return -1;
}

void SetName(SortingLayer* layer, const char* name) {
    // snprintf truncates the name to fit the buffer and always terminates it.
    snprintf(layer->name, sizeof layer->name, "%s", name);
}

// Prefix test only; each keyword carries its trailing space, so "hdrx 1" does not match "hdr ".
bool StartsWith(const char* line, const char* keyword) { return strncmp(line, keyword, strlen(keyword)) == 0; }

// Parses one line into the working copy; false fails the whole file.
bool ReadLine(const char* line, GraphicsSettings* s, float* light_scale, bool* light_seen) {
    // Each sscanf starts after the keyword and its space, such as 23 for "transparency_sort_mode
    // ". The sort mode must be 0..3. A near-zero sort axis is accepted but ignored, keeping the
    // current axis.
    if (StartsWith(line, "transparency_sort_mode ")) {
        int mode;
        if (sscanf(line + 23, "%d", &mode) != 1 || mode < 0 || mode > 3) return false;
        s->sort_mode = mode;
    } else if (StartsWith(line, "transparency_sort_axis ")) {
        float x, y, z;
        if (sscanf(line + 23, "%f %f %f", &x, &y, &z) != 3) return false;
        SetAxis(s->sort_axis, x, y, z);
    } else if (StartsWith(line, "hdr ")) {
        int hdr;
        if (sscanf(line + 4, "%d", &hdr) != 1) return false;
        // Any non-zero value turns HDR on.
        s->hdr = hdr != 0;
    } else if (StartsWith(line, "silhouette_point ")) {
        unsigned layer;
        int order;
        // Reading a silhouette point also clears silhouette_none. The layer id is not checked
        // against the layer table here.
        if (sscanf(line + 17, "%u %d", &layer, &order) != 2 || layer == SORTING_LAYER_NONE) return false;
        s->silhouette_none = 0;
        s->silhouette_layer = layer;
        s->silhouette_order = ClampOrder(order);
    } else if (StartsWith(line, "light_render_scale ")) {
        float scale;
        // Scales outside (0, 1] fail the file, and values below 0.05 are raised to it: 0.01 loads
        // as 0.05.
        if (sscanf(line + 19, "%f", &scale) != 1 || !(scale > 0.0f && scale <= 1.0f)) return false;
        *light_scale = scale < 0.05f ? 0.05f : scale;
        *light_seen = true;
    } else if (StartsWith(line, "sorting_layer ")) {
        unsigned id;
        char name[SORTING_LAYER_NAME_BYTES];
        // The name is read between double quotes and cannot contain one. A full table, the
        // reserved none id or a duplicate id fails the whole file.
        if (sscanf(line + 14, "%u \"%31[^\"]\"", &id, name) != 2) return false;
        if (s->layer_count >= SORTING_LAYER_MAX || id == SORTING_LAYER_NONE || FindRow(*s, id) >= 0) return false;
        SortingLayer* row = &s->layers[s->layer_count++];
        row->id = id;
        SetName(row, name);
    }
    return true;  // empty lines and other keywords are skipped
}

void Appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats into a 128-byte line; longer output is cut to 127 bytes, and a formatting error appends
// nothing.
void Appendf(std::string& out, const char* format, ...) {
    char line[128];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n > 0) out.append(line, size_t(n) < sizeof line ? size_t(n) : sizeof line - 1);
}

}  // namespace

// Defaults are one layer "Default" with id 0, sort axis (0, 0, 1), HDR on and no silhouette point;
// every other field is zero.
void GraphicsSettings_Default(GraphicsSettings* settings) {
    memset(settings, 0, sizeof *settings);
    settings->layer_count = 1;
    settings->layers[0].id = 0;
    SetName(&settings->layers[0], "Default");
    settings->sort_axis[2] = 1.0f;
    settings->hdr = 1;
    settings->silhouette_none = 1;
}

// A missing file returns 1 and keeps the current settings. 0 comes from bad arguments, a malformed
// file, or a full layer table lacking id 0. Parsing fills a working copy, so a failing file leaves
// the renderer untouched.
int Render_LoadSettings(App* app, const char* path) {
    if (!app || !app->renderer || !path) return 0;
    uint64_t length = 0;
    char* text = static_cast<char*>(KST_LoadFile(path, &length));
    if (!text) return 1;  // no file: the defaults stay

    GraphicsSettings s;
    GraphicsSettings_Default(&s);
    // The file's sorting_layer lines replace the default table rather than add to it.
    s.layer_count = 0;
    float light_scale = 0.0f;
    bool light_seen = false;
    bool ok = true;
    bool first = true;
    char* cursor = text;
    char* end = text + length;
    while (ok && cursor < end) {
        char* line = cursor;
        char* feed = static_cast<char*>(memchr(cursor, '\n', size_t(end - cursor)));
        char* line_end = feed ? feed : end;
        cursor = feed ? feed + 1 : end;
        // CRLF endings are accepted by dropping the carriage return before the line is terminated.
        if (line_end > line && line_end[-1] == '\r') line_end--;
        *line_end = 0;
        // The first line must start with the header naming version 1; any other version fails the
        // load.
        if (first) {
            first = false;
            int version;
            ok = sscanf(line, "KST_GRAPHICS %d", &version) == 1 && version == 1;
            continue;
        }
        ok = ReadLine(line, &s, &light_scale, &light_seen);
    }
    KST_FreeFile(text);
    if (!ok) return 0;

    // Layer 0 is required. When the file does not list it, it is inserted at the front as
    // "Default" and the rest shift down, which needs one free row.
    if (FindRow(s, 0) < 0) {
        if (s.layer_count >= SORTING_LAYER_MAX) return 0;
        memmove(&s.layers[1], &s.layers[0], sizeof(SortingLayer) * size_t(s.layer_count));
        s.layers[0].id = 0;
        SetName(&s.layers[0], "Default");
        s.layer_count++;
    }
    app->renderer->settings = s;
    // The light scale is applied only when the file names it; otherwise the renderer's current
    // scale stays.
    if (light_seen) app->renderer->light_render_scale = light_scale;
    return 1;
}

int Render_SaveSettings(App* app, const char* path) {
    if (!app || !app->renderer || !path) return 0;
    if (strlen(path) + 4 > 1023) return 0;  // the temporary name must fit
    const Renderer* r = app->renderer;
    const GraphicsSettings& s = r->settings;
    // Writes the keywords ReadLine parses, so a saved file loads back; %.9g keeps enough digits
    // for each float to round-trip.
    std::string text = "KST_GRAPHICS 1\n";
    Appendf(text, "transparency_sort_mode %d\n", s.sort_mode);
    Appendf(text, "transparency_sort_axis %.9g %.9g %.9g\n", double(s.sort_axis[0]), double(s.sort_axis[1]),
            double(s.sort_axis[2]));
    Appendf(text, "hdr %d\n", s.hdr);
    // The light render scale travels with the file, so a save and a load
    // give back every setting the file holds.
    Appendf(text, "light_render_scale %.9g\n", double(r->light_render_scale));
    // Only a set silhouette point is written. Loading a file without the line leaves
    // silhouette_none at its default of 1.
    if (!s.silhouette_none) Appendf(text, "silhouette_point %u %d\n", s.silhouette_layer, s.silhouette_order);
    // Layers are written in table order, which is their sort order, and load back in that order.
    for (int i = 0; i < s.layer_count; i++) Appendf(text, "sorting_layer %u \"%s\"\n", s.layers[i].id, s.layers[i].name);
    return KST_WriteFileAtomic(path, text.data(), text.size());
}

// ---------------------------------------------------------------- sorting layers

int ValidLayerName(const Renderer* renderer, const char* name, uint32_t except_id) {
    // Names must be non-empty, fit SORTING_LAYER_NAME_BYTES with the terminator, and contain no
    // newline, carriage return or double quote, which would break the quoted sorting_layer line on
    // save. except_id lets a rename keep its own name; SORTING_LAYER_NONE checks against every
    // layer.
    if (!renderer || !name || !name[0] || strlen(name) > SORTING_LAYER_NAME_BYTES - 1) return 0;
    if (strpbrk(name, "\n\r\"")) return 0;
    const GraphicsSettings& s = renderer->settings;
    for (int i = 0; i < s.layer_count; i++)
        if (s.layers[i].id != except_id && strcmp(s.layers[i].name, name) == 0) return 0;
    return 1;
}

int SortingLayer_Count(App* app) { return app && app->renderer ? app->renderer->settings.layer_count : 0; }

const SortingLayer* SortingLayer_At(App* app, int index) {
    if (!app || !app->renderer || index < 0 || index >= app->renderer->settings.layer_count) return nullptr;
    return &app->renderer->settings.layers[index];
}

// A layer's sort order is its row in the table. An unknown id falls back to the row of layer 0, or
// -1 if that is missing too.
int SortingLayer_Order(App* app, uint32_t id) {
    if (!app || !app->renderer) return 0;
    const GraphicsSettings& s = app->renderer->settings;
    int row = FindRow(s, id);
    return row >= 0 ? row : FindRow(s, 0);
}

uint32_t SortingLayer_Find(App* app, const char* name) {
    if (!app || !app->renderer || !name) return SORTING_LAYER_NONE;
    const GraphicsSettings& s = app->renderer->settings;
    for (int i = 0; i < s.layer_count; i++)
        if (strcmp(s.layers[i].name, name) == 0) return s.layers[i].id;
    return SORTING_LAYER_NONE;
}

uint32_t SortingLayer_Add(App* app, const char* name) {
    if (!app || !app->renderer) return SORTING_LAYER_NONE;
    GraphicsSettings& s = app->renderer->settings;
    // A full table, or an invalid or duplicate name, returns SORTING_LAYER_NONE.
    if (s.layer_count >= SORTING_LAYER_MAX || !ValidLayerName(app->renderer, name, SORTING_LAYER_NONE))
        return SORTING_LAYER_NONE;
    uint32_t id;
    // Random ids are redrawn until they are neither 0 (the Default layer), nor the none value, nor
    // an id already in use.
    do id = RandomBits();
    while (id == 0 || id == SORTING_LAYER_NONE || FindRow(s, id) >= 0);
    SortingLayer* row = &s.layers[s.layer_count++];
    row->id = id;
    SetName(row, name);
    return id;
}

int SortingLayer_Remove(App* app, uint32_t id) {
    // Layer 0 cannot be removed, so the Default layer stays in the table; rows after the removed
    // one move up by one.
    if (!app || !app->renderer || id == 0) return 0;
    GraphicsSettings& s = app->renderer->settings;
    int row = FindRow(s, id);
    if (row < 0) return 0;
    memmove(&s.layers[row], &s.layers[row + 1], sizeof(SortingLayer) * size_t(s.layer_count - row - 1));
    s.layer_count--;
    return 1;
}

int SortingLayer_Rename(App* app, uint32_t id, const char* name) {
    if (!app || !app->renderer) return 0;
    GraphicsSettings& s = app->renderer->settings;
    int row = FindRow(s, id);
    if (row < 0 || !ValidLayerName(app->renderer, name, id)) return 0;
    SetName(&s.layers[row], name);
    return 1;
}

// Moves one row and keeps the others' relative order. Moving row 4 to index 1 shifts rows 1 to 3
// down one place; moving row 1 to index 4 shifts rows 2 to 4 up.
int SortingLayer_Move(App* app, uint32_t id, int new_index) {
    if (!app || !app->renderer) return 0;
    GraphicsSettings& s = app->renderer->settings;
    int row = FindRow(s, id);
    if (row < 0 || new_index < 0 || new_index >= s.layer_count) return 0;
    SortingLayer moved = s.layers[row];
    if (new_index < row)
        memmove(&s.layers[new_index + 1], &s.layers[new_index], sizeof(SortingLayer) * size_t(row - new_index));
    else
        memmove(&s.layers[row], &s.layers[row + 1], sizeof(SortingLayer) * size_t(new_index - row));
    s.layers[new_index] = moved;
    return 1;
}

// ---------------------------------------------------------------- sort mode and silhouette point

void Render_SetSortMode(App* app, int32_t mode, float axis_x, float axis_y, float axis_z) {
    if (!app || !app->renderer) return;
    GraphicsSettings& s = app->renderer->settings;
    s.sort_mode = mode;
    // Unlike the file loader, which keeps the old axis, a near-zero axis here resets it to (0, 0,
    // 1). The mode is stored as given.
    if (!SetAxis(s.sort_axis, axis_x, axis_y, axis_z)) {
        s.sort_axis[0] = 0.0f;
        s.sort_axis[1] = 0.0f;
        s.sort_axis[2] = 1.0f;
    }
}

int32_t Render_GetSortMode(App* app, float axis[3]) {
    if (!app || !app->renderer) return 0;
    if (axis) memcpy(axis, app->renderer->settings.sort_axis, sizeof(float) * 3);
    return app->renderer->settings.sort_mode;
}

void Render_SetSilhouettePoint(App* app, int none, uint32_t layer, int32_t order) {
    if (!app || !app->renderer) return;
    GraphicsSettings& s = app->renderer->settings;
    // Clearing also stores layer 0 and order 0 alongside the flag.
    if (none || layer == SORTING_LAYER_NONE) {
        s.silhouette_none = 1;
        s.silhouette_layer = 0;
        s.silhouette_order = 0;
        return;
    }
    s.silhouette_none = 0;
    s.silhouette_layer = layer;
    s.silhouette_order = ClampOrder(order);
}

// Returns 1 when no silhouette point is set. It also returns 1 with no renderer, and then both
// outputs are 0.
int Render_GetSilhouettePoint(App* app, uint32_t* layer, int32_t* order) {
    if (!app || !app->renderer) {
        if (layer) *layer = 0;
        if (order) *order = 0;
        return 1;
    }
    const GraphicsSettings& s = app->renderer->settings;
    if (layer) *layer = s.silhouette_layer;
    if (order) *order = s.silhouette_order;
    return s.silhouette_none ? 1 : 0;
}
