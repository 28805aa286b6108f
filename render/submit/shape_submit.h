#pragma once
// Sprite shapes in render lists: one triangle-form entry per drawable batch
// of a shape's geometry, drawn with the SpriteShapeRenderer's settings.

#include <cstdint>

struct App;
struct RenderList;
struct SpriteShapeGeometry;
struct SpriteShapeRenderer;

// The number of entries added; 0 when an argument is null. Batches without
// triangles or without a sprite record are skipped; running out of memory
// stops at the failing batch.
int32_t RenderList_AddSpriteShape(App* app, RenderList* list, const SpriteShapeGeometry* geometry, const float* world,
                                  const SpriteShapeRenderer* renderer);
