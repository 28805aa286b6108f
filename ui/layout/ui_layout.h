#pragma once
// Rect layout, canvas scaling and the layout-group pass. UI geometry is in
// canvas units with y up and a rectangle's origin at its lower-left corner.

#include <cstdint>

#include "ui/ui_state.h"

struct App;
struct PixelPerfectFrame;

// Screen pixels per canvas unit for a viewport of that pixel size (1 for no canvas).
float UI_CanvasScale(const Canvas* canvas, float width, float height);
// Lays out every node in list order from its RectTransform (where layout
// groups wrote their driven values); y_up 0 gives screen space with y down.
void UI_LayoutNodes(UINode* nodes, int32_t node_count, float screen_width, float screen_height, int y_up);
// That layout for one node, its parent (an earlier node) already laid out.
void UI_LayoutNode(UINode* nodes, int32_t index, float screen_width, float screen_height, int y_up);
// That layout in screen space with y down for every node of the list in
// list order: a node with driven bits from the driven values (written to
// its RectTransform when they changed it), any other from its own, a root
// whole; the nodes take those driven bits. A node whose inputs and parent's
// frame are bit for bit those of the last such pass keeps its frame; a new
// node list, screen or a layout by the calls above lays out every node.
void UI_LayoutNodesDriven(UIState* ui, const RectTransform* driven_values, const uint8_t* driven_bits,
                          float screen_width, float screen_height);
// Only the width and height of that layout for one node (a root is laid out
// whole), its parent already sized: what the layout-group pass reads before
// it sets sizes.
void UI_LayoutNodeSize(UINode* nodes, int32_t index, float screen_width, float screen_height);
// Runs the layout groups and fitters, writes the driven rectangles into
// their RectTransforms and the driven bits into the nodes, and lays the
// nodes out again.
void RunLayoutGroups(App* app, UIState* ui, float screen_width, float screen_height);
// Lower-left, lower-right, upper-right, upper-left in the root space.
void UI_NodeCorners(const UINode* node, float out[4][2]);
// The same corners as 3D points; plane canvases are mapped into the world.
void UI_NodeWorldCorners(const UINode* nodes, int32_t node_index, float out[4][3]);

// Position, right, up and forward of a camera's world matrix (column-major).
void CameraBasis(const float* world, float position[3], float right[3], float up[3], float forward[3]);

// The pixel-perfect computation used by camera canvases; tests put a stand-in.
using UIPixelPerfectCompute = int (*)(const void* pixel_perfect, int orthographic, float x, float y, float width,
                                      float height, PixelPerfectFrame* out);
void UI_SetPixelPerfectCompute(UIPixelPerfectCompute compute);
