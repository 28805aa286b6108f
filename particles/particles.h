#pragma once
struct App;
void Particles_Update(App* app, float delta_time, float unscaled_delta_time);
void Particles_ClearWorld(App* app);
