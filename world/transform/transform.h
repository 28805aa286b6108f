#pragma once
struct App;
void Transform_UpdateWorld(App* app);
