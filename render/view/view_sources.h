#pragma once
// Sources of a view gathered by other stages: texts, lines and trails, sprite shapes. Each
// writes its items from `first` on and returns how many it wrote.

#include <cstdint>

#include "render/view/render_view.h"

struct App;
struct Renderer;

void GatherTexts(App* app, Renderer* renderer, const ViewInfo* info, ViewItem* first, int32_t count);
int32_t GatherLines(App* app, Renderer* renderer, const RenderView* view, const ViewInfo* info, ViewItem* first,
                    int32_t capacity);
// Sprite shapes: their pieces and triangle rows, once per frame for every
// view of it (usable worlds only); then the items of the visible pieces, at
// most `capacity`.
void PrepareShapes(App* app, Renderer* renderer);
int32_t GatherShapes(App* app, Renderer* renderer, const ViewInfo* info, ViewItem* first, int32_t capacity);
// The line items a view may add (components and render-list rows).
int32_t LineEstimate(App* app, const RenderView* view, int world_view);
