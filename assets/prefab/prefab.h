#pragma once
// Prefabs: files of the scene grammar ("KST_PREFAB 1") holding a small tree
// of objects. Each file is parsed once into a template with its assets
// resolved; every instantiation builds that template into the world. The
// table lives in the asset database; ids are 1-based and stay valid until it
// shuts down (0 is none).

#include <cstdint>

#include "world/entity/entity.h"

struct App;
struct AssetDatabase;
struct SceneTemplate;

using Prefab = int32_t;

// Id of the prefab at a path or "guid:" reference, reading the file on first
// use. 0 without a context or asset database, for an empty reference, an
// unknown GUID or a path of 260 bytes or more.
Prefab Prefab_Load(App* app, const char* reference);
// Current path (following a moved asset), null for 0 or an id outside the table.
const char* Prefab_Path(App* app, Prefab id);
// 1 when the id is valid and its file parsed.
int Prefab_Found(App* app, Prefab id);
// The entry's parsed template, or null.
SceneTemplate* Prefab_Template(App* app, Prefab id);
// Builds the prefab under `parent` (0: none) and returns its root entity, 0 on failure.
Entity Prefab_Instantiate(App* app, Prefab id, Entity parent);
// The same with the root placed at the position and rotation (three floats, degrees).
Entity Prefab_InstantiateAt(App* app, Prefab id, const float position[3], const float rotation[3], Entity parent);
// Re-reads every prefab whose file changed; existing instances stay as they are.
void Prefab_RefreshAll(App* app);
// Frees every entry and the table (asset database shutdown).
void Prefab_FreeAll(AssetDatabase* db);
