/*
 * Empty sprite-skin reserve and shutdown hooks; both functions do nothing.
 */
#include "render/render.h"
#include "core/app.h"
void SpriteSkins_Reserve(AssetDatabase*, uint32_t) {}
void SpriteSkins_Shutdown(App*) {}
