#pragma once
struct App;
struct RenderList;
struct RenderView;
// Adds the draw entries of the particle systems the view sees to the list.
void Particles_SubmitView(App* app, const RenderView* view, RenderList* list);
void Particles_Update(App* app, float delta_time, float unscaled_delta_time);
void Particles_ClearWorld(App* app);
