#pragma once
struct App;
void SpriteResolvers_Update(App* app);
void SpriteShapes_Update(App* app);
void SpriteLibraries_Shutdown(App* app);
void SpriteShapes_Shutdown(App* app);
