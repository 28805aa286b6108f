#pragma once
struct App;
int Physics2D_LoadSettings(App* app, const char* path);
void Physics2D_Tick(App* app);
void Physics2D_Frame(App* app, float delta_time);
void Physics2D_ClearWorld(App* app);
void Physics2D_Shutdown(App* app);
// Statistics of the last physics frame: thirteen 32-bit members.
struct Physics2DStats;
void Physics2D_Stats(Physics2DStats* out, App* app);
int PhysicsMaterial2D_Load(App* app, const char* reference);
struct PolygonCollider2D;
struct EdgeCollider2D;
// Replaces the collider's local points (x, y pairs); 1 on success.
int PolygonCollider2D_SetPoints(App* app, PolygonCollider2D* collider, const float* points, int count);
int EdgeCollider2D_SetPoints(App* app, EdgeCollider2D* collider, const float* points, int count);
