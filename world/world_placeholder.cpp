/*
 * Minimal definitions of the world, transform, tag-manager and entity-list entry points: each does
 * nothing, and those returning a result report success.
 */
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/world.h"
int World_Init(App*) { return 1; }
void World_Update(App*) {}
void World_Clear(App*) {}
void World_Shutdown(App*) {}
void Transform_UpdateWorld(App*) {}
int TagManager_Load(App*, const char*) { return 1; }
void TagManager_Shutdown(App*) {}
void EntityLists_Shutdown(App*) {}
