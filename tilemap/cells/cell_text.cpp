// The text form of a cell store: "tilemap_cells 1", the bounds, the tiles
// (by reference), the non-identity matrices and one record per occupied cell.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "core/app.h"
#include "core/log/log.h"
#include "core/text/text_buffer.h"
#include "tilemap/cells/cell_store.h"
#include "tilemap/common/grow_array.h"
#include "tilemap/tilemap.h"
#include "tilemap/tilemap_state.h"

// Written for a missing or empty store. It reads back as a store with no cells, and its zero sizes
// leave the bounds alone.
static const char kEmptyForm[] = "tilemap_cells 1 0 0 0 0 0 0 tiles 0 matrices 0 cells 0";
// Logged by both parse entry points when parsing returns 0.
static const char kBrokenMessage[] = "[KST_Tilemap] Tilemap hucreleri bozuk; okunabilen kismi yuklendi";
// The identity matrix; it is symmetric, so column order doesn't matter.
static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// A record of some twenty bytes can open a chunk of 8 KB: the chunks a text
// opens may take this many times its size (and at least the floor, so small
// sparse maps always read), never more.
static const uint64_t kChunkBytesPerTextByte = 16;
// 32 MiB: room for just under 4096 chunks of a little over 8 KB. A 1 MB text gets this floor, and
// a 4 MB text gets 64 MB.
static const uint64_t kChunkBytesFloor = 32ull << 20;

namespace {

// Once broken is set it stays set; reads go on and return 0, and callers check the flag.
struct Cursor {
    const char* p;
    bool broken;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void SkipSpace(Cursor* c) {
    while (IsSpace(*c->p)) c->p++;
}

// Integers saturate at the int32 range, so any written coordinate stays a coordinate.
int32_t RInt(Cursor* c) {
    SkipSpace(c);
    char* end;
    // strtoll saturates at the long long range, and the result is then clamped: "99999999999"
    // reads as INT32_MAX.
    long long v = strtoll(c->p, &end, 10);
    if (end == c->p) {
        c->broken = true;
        return 0;
    }
    c->p = end;
    return int32_t(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
}

float RFloat(Cursor* c) {
    SkipSpace(c);
    char* end;
    // strtof also accepts exponents and the standard forms for infinity and NaN.
    float v = strtof(c->p, &end);
    if (end == c->p) {
        c->broken = true;
        return 0;
    }
    c->p = end;
    return v;
}

// The word, followed by a space, a tab or the end of the text.
bool ExpectWord(Cursor* c, const char* word) {
    // Leading spaces are used up even when the match fails. A newline straight after the word
    // fails the match.
    SkipSpace(c);
    size_t n = strlen(word);
    if (strncmp(c->p, word, n) != 0) return false;
    char after = c->p[n];
    if (after != 0 && after != ' ' && after != '\t') return false;
    c->p += n;
    return true;
}

// Equality is exact, and -0 compares equal to 0, so small rounding differences make a matrix count
// as not the identity.
bool IsIdentity(float m[16]) {
    for (int i = 0; i < 16; i++) {
        m[i] += 0.0f;  // -0 becomes +0
        if (m[i] != kIdentity[i]) return false;
    }
    return true;
}

template <typename T>
bool Push(T** items, int32_t* count, int32_t* capacity, const T& value) {
    // Refuses at INT32_MAX so count + 1 can't overflow; on failure the list is left as it was.
    if (*count == INT32_MAX || !Tilemap_GrowArray(reinterpret_cast<void**>(items), capacity, *count + 1, sizeof(T)))
        return false;
    (*items)[(*count)++] = value;
    return true;
}

// Wraps the 16 floats so a matrix can be copied and pushed as one value.
struct Matrix {
    float m[16];
};

// Reads the text into the store; 1 when everything was read. The declared
// counts never size an allocation: lists grow as entries arrive, and the
// chunks the records open stay within a multiple of the text's size.
int ParseIntoStore(App* app, TilemapCells handle, const char* text) {
    const uint64_t text_bytes = strlen(text);
    // Example: a 1 MB text gives 16 MB, below the floor, so the budget is 32 MiB.
    const uint64_t chunk_budget = text_bytes * kChunkBytesPerTextByte > kChunkBytesFloor
                                      ? text_bytes * kChunkBytesPerTextByte
                                      : kChunkBytesFloor;
    Cursor c{text, false};
    SkipSpace(&c);
    // The leading word is optional; without it, reading starts at the version number.
    if (!strncmp(c.p, "tilemap_cells", 13)) c.p += 13;
    // Only version 1 is accepted, and before that nothing in the store has changed.
    if (RInt(&c) != 1 || c.broken) return 0;
    int32_t header_min[3], header_size[3];
    for (int i = 0; i < 3; i++) header_min[i] = RInt(&c);
    for (int i = 0; i < 3; i++) header_size[i] = RInt(&c);
    if (c.broken || !ExpectWord(&c, "tiles")) return 0;
    int32_t tile_count = RInt(&c);
    // A count never sizes an allocation, so a huge count can only fail while entries are being
    // read.
    if (c.broken || tile_count < 0) return 0;
    int32_t* tiles = nullptr;
    int32_t tiles_read = 0, tiles_capacity = 0;
    Matrix* matrices = nullptr;
    int32_t matrices_read = 0, matrices_capacity = 0;
    int result = 0;
    // Becomes true once the matrix count is read. From then on, even a parse that fails later
    // resets the store's revision and flags and applies the header bounds.
    bool header_readable = false;
    for (int32_t k = 0; k < tile_count; k++) {
        SkipSpace(&c);
        if (*c.p != '"') goto done;
        const char* open = c.p + 1;
        // References have no escapes: the next quote ends one.
        const char* close = strchr(open, '"');
        if (!close) goto done;
        // Never cut: the tile loader's gate refuses a reference too long for it.
        char reference[600];
        size_t n = size_t(close - open);
        if (n > sizeof reference - 1) n = sizeof reference - 1;
        memcpy(reference, open, n);
        reference[n] = 0;
        c.p = close + 1;
        int32_t tile = 0;
        // A reference that is too long or says "none" gives tile 0, as does a failed load. Tile 0
        // is still pushed so later tile numbers keep their places; cells naming it are skipped.
        if (size_t(close - open) > n)
            KST_Log(KST_LOG_WARNING, "[KST_Tilemap] %zu baytlik karo referansi reddedildi", size_t(close - open));
        else if (strcmp(reference, "none"))
            tile = Tile_Load(app, reference);
        if (!Push(&tiles, &tiles_read, &tiles_capacity, tile)) goto done;
    }
    if (!ExpectWord(&c, "matrices")) goto done;
    {
        int32_t matrix_count = RInt(&c);
        if (c.broken || matrix_count < 0) goto done;
        header_readable = true;
        // Each matrix is 16 floats in the order they were written.
        for (int32_t k = 0; k < matrix_count && !c.broken; k++) {
            Matrix m;
            for (float& v : m.m) v = RFloat(&c);
            if (c.broken || !Push(&matrices, &matrices_read, &matrices_capacity, m)) c.broken = true;
        }
    }
    {
        CellStore* store = StoreAt(app->tilemaps, handle);
        // Only chunks this parse opens count against the budget.
        const int32_t chunks_before = store->chunk_count;
        int32_t cell_count = 0;
        // A negative count runs no records; a missing "cells" word marks the text broken.
        if (!c.broken && ExpectWord(&c, "cells")) cell_count = RInt(&c);
        else c.broken = true;
        // Each record is x y z, tile number, four colour values, matrix number and flags.
        for (int32_t k = 0; k < cell_count && !c.broken; k++) {
            CellKey key;
            key.x = RInt(&c);
            key.y = RInt(&c);
            key.z = RInt(&c);
            int32_t tile_number = RInt(&c);
            float color[4];
            for (float& v : color) v = RFloat(&c);
            int32_t matrix_number = RInt(&c);
            int32_t flags = RInt(&c);
            // An incomplete record ends the parse; cells already placed stay.
            if (c.broken) break;
            // Numbers out of range skip only this record. Tile numbers are 1-based, and matrix 0
            // means the identity.
            if (tile_number < 1 || tile_number > tiles_read || matrix_number < 0 || matrix_number > matrices_read) continue;
            int32_t tile = tiles[tile_number - 1];
            if (!tile) continue;
            int32_t cx, cy, index;
            Cell_ChunkOf(key, &cx, &cy, &index);
            Chunk* chunk = ChunkMake(store, cx, cy, key.z);
            if (!chunk) {
                c.broken = true;
                break;
            }
            // Only new chunks raise the count. The chunk that goes over the budget is removed when
            // it is still empty, so no empty chunk stays behind.
            if (uint64_t(store->chunk_count - chunks_before) * sizeof(Chunk) > chunk_budget) {
                if (chunk->cell_count == 0) ChunkRemove(store, chunk);
                KST_Log(KST_LOG_WARNING, "[KST_Tilemap] Hucre metni cok seyrek: %llu baytlik metin en cok %llu parca acar",
                        (unsigned long long)text_bytes, (unsigned long long)(chunk_budget / sizeof(Chunk)));
                c.broken = true;
                break;
            }
            Cell* cell = &chunk->cells[index];
            // Later records for the same cell are skipped without error, as are cells already in
            // the store.
            if (cell->tile) continue;  // the first record for a cell wins
            // One reference per cell, so a tile's count equals the number of cells using it.
            uint32_t tile_index = PalAcquire(&store->tiles, &tile);
            if (!tile_index) {
                if (chunk->cell_count == 0) ChunkRemove(store, chunk);
                c.broken = true;
                break;
            }
            uint32_t matrix_index = 0;
            // Matrix number 0 and an identity matrix both become palette index 0, with no
            // reference taken.
            if (matrix_number) {
                Matrix m = matrices[matrix_number - 1];
                if (!IsIdentity(m.m)) matrix_index = PalAcquire(&store->matrices, m.m);
            }
            cell->tile = tile_index;
            cell->matrix = matrix_index;
            // Only the two low flag bits are kept.
            cell->flags = uint32_t(flags) & 3u;
            // Variant 0 until rules are resolved again; rules_resolved is reset at the end.
            cell->variant = 0;
            memcpy(cell->color, color, sizeof color);
            chunk->cell_count++;
            chunk->dirty = 1;
            chunk->revision = Revision_Take();
            store->cell_count++;
            GrowBounds(store, key);
        }
        if (!c.broken) result = 1;
    }
done:
    {
        CellStore* store = StoreAt(app->tilemaps, handle);
        // Header bounds apply only when all three sizes are positive. With no cells they replace
        // the bounds; otherwise the union is taken. Cells spanning 0 to 3 (min 0, size 4) with
        // header min -8, size 8 give min -8, size 12.
        if (header_readable && header_size[0] > 0 && header_size[1] > 0 && header_size[2] > 0) {
            if (store->cell_count == 0) {
                memcpy(store->bounds_min, header_min, sizeof header_min);
                memcpy(store->bounds_size, header_size, sizeof header_size);
            } else {
                for (int i = 0; i < 3; i++) {
                    int64_t lo = store->bounds_min[i] < header_min[i] ? store->bounds_min[i] : header_min[i];
                    int64_t end = int64_t(store->bounds_min[i]) + store->bounds_size[i];
                    int64_t header_end = int64_t(header_min[i]) + header_size[i];
                    int64_t hi = end > header_end ? end : header_end;
                    store->bounds_min[i] = int32_t(lo);
                    store->bounds_size[i] = int32_t(hi - lo > INT32_MAX ? INT32_MAX : hi - lo);
                }
            }
        }
        if (header_readable) {
            store->revision = Revision_Take();
            store->rules_resolved = 0;
            store->objects_all_dirty = 1;
        }
        // Only the lists are freed; tiles loaded above stay loaded.
        free(tiles);
        free(matrices);
        return result;
    }
}

}  // namespace

int ParseInto(App* app, TilemapCells handle, const char* text) {
    // The store is not cleared here, so parsed cells are added to any already present.
    if (!app || !text || !StoreAt(app->tilemaps, handle)) return 0;
    return ParseIntoStore(app, handle, text);
}

int32_t TilemapCells_ParseTemplate(App* app, const char* text) {
    TilemapCells handle = StoreNew(app, 1);
    if (!handle) return 0;
    // The handle is returned even for a partly read template; 0 only when no store could be made.
    if (!ParseInto(app, handle, text)) KST_Log(KST_LOG_WARNING, "%s", kBrokenMessage);
    return int32_t(handle);
}

int Tilemap_CellsFromText(App* app, uint32_t* handle, const char* text) {
    if (!app || !handle || !text) return 0;
    // A live handle is reused; otherwise a new store is made and its handle written back.
    CellStore* store = StoreAt(app->tilemaps, *handle);
    if (!store) {
        TilemapCells made = StoreNew(app, 0);
        if (!made) return 0;
        *handle = made;
        store = StoreAt(app->tilemaps, made);
    }
    // Cleared first so the text replaces the contents. On failure the partly filled store stays.
    StoreClear(store);
    int ok = ParseInto(app, *handle, text);
    if (!ok) KST_Log(KST_LOG_WARNING, "%s", kBrokenMessage);
    return ok;
}

// ---- writing ----

static void WriteColor(TextBuffer* out, float v) {
    // Whole numbers below 1e7 are written as integers: 1.0 gives " 1" and 0.5 gives " 0.5". -0 is
    // left to %.9g so its sign is kept, and 9 significant digits read back any float exactly.
    if (v == std::floor(v) && std::fabs(v) < 10000000.0f && !(v == 0.0f && std::signbit(v)))
        TextBuffer_AppendSpacedInt(out, int32_t(v));
    else
        TextBuffer_Append(out, " %.9g", double(v));
}

// The caller owns the returned string. It is null when an allocation fails and a copy of the empty
// form for a missing or empty store.
char* Tilemap_CellsToText(App* app, const uint32_t* handle) {
    const CellStore* store = app && handle ? StoreAt(app->tilemaps, *handle) : nullptr;
    if (!store || store->cell_count == 0) {
        char* text = static_cast<char*>(malloc(sizeof kEmptyForm));
        if (text) memcpy(text, kEmptyForm, sizeof kEmptyForm);
        return text;
    }
    TextBuffer out{};
    int32_t chunk_count = store->chunk_count;
    // {z, y, x, position} per chunk, sorted by the key.
    int32_t* order = static_cast<int32_t*>(malloc(size_t(chunk_count) * 4 * sizeof(int32_t)));
    // Maps a palette index to its 1-based number in the text, 0 while not yet numbered. Numbers
    // follow first use in sorted order, so released entries are never written: indices 5 then 2
    // become 1 and 2.
    int32_t* tile_numbers = static_cast<int32_t*>(calloc(size_t(store->tiles.count), sizeof(int32_t)));
    int32_t* matrix_numbers = static_cast<int32_t*>(calloc(size_t(store->matrices.count), sizeof(int32_t)));
    int32_t* tile_of_number = static_cast<int32_t*>(malloc(size_t(store->tiles.count) * sizeof(int32_t)));
    int32_t* matrix_of_number = static_cast<int32_t*>(malloc(size_t(store->matrices.count) * sizeof(int32_t)));
    char* text = nullptr;
    if (order && tile_numbers && matrix_numbers && tile_of_number && matrix_of_number) {
        for (int32_t i = 0; i < chunk_count; i++) {
            const Chunk* ch = store->chunks[i];
            int32_t* key = order + i * 4;
            key[0] = ch->z, key[1] = ch->y, key[2] = ch->x, key[3] = i;
        }
        qsort(order, size_t(chunk_count), 4 * sizeof(int32_t), CompareChunkKeys);
        int32_t tiles = 0, matrices = 0;
        for (int32_t i = 0; i < chunk_count; i++) {
            const Chunk* ch = store->chunks[order[i * 4 + 3]];
            for (const Cell& cell : ch->cells) {
                if (!cell.tile) continue;
                if (!tile_numbers[cell.tile]) {
                    tile_numbers[cell.tile] = ++tiles;
                    tile_of_number[tiles - 1] = int32_t(cell.tile);
                }
                // Matrix index 0 is the identity and is written as number 0, not listed.
                if (cell.matrix && !matrix_numbers[cell.matrix]) {
                    matrix_numbers[cell.matrix] = ++matrices;
                    matrix_of_number[matrices - 1] = int32_t(cell.matrix);
                }
            }
        }
        TextBuffer_Append(&out, "tilemap_cells 1 %d %d %d %d %d %d tiles %d", store->bounds_min[0],
                          store->bounds_min[1], store->bounds_min[2], store->bounds_size[0], store->bounds_size[1],
                          store->bounds_size[2], tiles);
        char reference[600];
        for (int32_t k = 0; k < tiles; k++) {
            int32_t tile;
            memcpy(&tile, store->tiles.entries + size_t(tile_of_number[k]) * 4, 4);
            const char* path = Tile_Path(app, tile);
            // A tile with no path is written as "none", which reads back as tile 0, so its cells
            // are skipped.
            if (path)
                Asset_MakeRef(app, path, reference, sizeof reference);
            else
                snprintf(reference, sizeof reference, "none");
            TextBuffer_Append(&out, " \"%s\"", reference);
        }
        TextBuffer_Append(&out, " matrices %d", matrices);
        for (int32_t k = 0; k < matrices; k++) {
            // Each matrix entry is 64 bytes; its floats are written in stored order with 9 digits,
            // so they read back exactly.
            const float* m = reinterpret_cast<const float*>(store->matrices.entries + size_t(matrix_of_number[k]) * 64);
            for (int i = 0; i < 16; i++) TextBuffer_Append(&out, " %.9g", double(m[i]));
        }
        TextBuffer_Append(&out, " cells %u", store->cell_count);
        for (int32_t i = 0; i < chunk_count; i++) {
            const Chunk* ch = store->chunks[order[i * 4 + 3]];
            for (int32_t index = 0; index < CHUNK_CELLS; index++) {
                const Cell& cell = ch->cells[index];
                if (!cell.tile) continue;
                // This undoes Cell_ChunkOf: chunk (-1, 1) at index 31 gives x = -16 + 15 = -1 and
                // y = 16 + 1 = 17. 64 bits keep chunk × 16 from overflowing.
                int64_t x = int64_t(ch->x) * CHUNK_SIZE + index % CHUNK_SIZE;
                int64_t y = int64_t(ch->y) * CHUNK_SIZE + index / CHUNK_SIZE;
                TextBuffer_AppendSpacedInt(&out, x);
                TextBuffer_AppendSpacedInt(&out, y);
                TextBuffer_AppendSpacedInt(&out, ch->z);
                TextBuffer_AppendSpacedInt(&out, tile_numbers[cell.tile]);
                for (float v : cell.color) WriteColor(&out, v);
                TextBuffer_AppendSpacedInt(&out, cell.matrix ? matrix_numbers[cell.matrix] : 0);
                // The flags are written as stored; the parser keeps only the two low bits.
                TextBuffer_AppendSpacedInt(&out, cell.flags);
            }
        }
        text = TextBuffer_Take(&out);
    }
    TextBuffer_Free(&out);
    free(order);
    free(tile_numbers);
    free(matrix_numbers);
    free(tile_of_number);
    free(matrix_of_number);
    return text;
}
