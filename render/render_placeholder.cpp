#include "render/render.h"
#include "core/app.h"
void Trails_Update(App*, float) {}
void SpriteSkins_Reserve(AssetDatabase*, uint32_t) {}
void SpriteSkins_Shutdown(App*) {}
#include "render/view/view_sources.h"
// Lines and trails gather nothing until their stages exist.
int32_t GatherLines(App*, Renderer*, const RenderView*, const ViewInfo*, ViewItem*, int32_t) { return 0; }
int32_t LineEstimate(App*, const RenderView*, int) { return 0; }
