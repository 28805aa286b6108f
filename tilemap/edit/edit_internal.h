#pragma once
// Shared by the placing and the appearance halves of the Tilemap interface.

#include <cstdint>

#include "tilemap/cells/cell_store.h"

struct App;
struct Tilemap;

// The tilemap's store; null for no context, no tilemap, or a handle not in use.
CellStore* Edit_Store(App* app, const Tilemap* tilemap);
// The store, made (and its handle written to `cells`) when missing; null when that fails.
CellStore* Edit_EnsureStore(App* app, Tilemap* tilemap);
// The tile handle of a cell, 0 when empty.
int32_t Edit_TileAt(const CellStore* store, const CellKey& key);
// Queues the cell for tile-object resync when the store has tile objects.
void Edit_NoteObjects(CellStore* store, const CellKey& key);
