#pragma once
struct App;
void EntityLists_Shutdown(App* app);
