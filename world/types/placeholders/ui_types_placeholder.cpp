// UI component types: name, number and flags only, until ui/ defines
// the records, field tables, defaults and hooks (then this file goes).

#include "world/types/engine_types.h"

// Size 0 and alignment 1 are the second and third initializers, the ones sizeof and alignof fill
// in transform_desc. Alignment 1 passes Type_Register's limit of 64, and the pool gets record size
// 0. Members not listed are value-initialized, so there is no field table and every hook is null.
const KST_TypeDesc canvas_desc = {"Canvas", 0, 1, 0, 0, 0, 0};
const KST_TypeDesc rect_transform_desc = {"RectTransform", 0, 1, 0, 0, 0, 0};
const KST_TypeDesc image_desc = {"Image", 0, 1, 0, 0, 0, 0};
const KST_TypeDesc ui_text_desc = {"UIText", 0, 1, 0, 0, 0, 0};
const KST_TypeDesc button_desc = {"Button", 0, 1, 0, 0, 0, 0};
const KST_TypeDesc toggle_desc = {"Toggle", 0, 1, 0, 0, 0, 0};
const KST_TypeDesc slider_desc = {"Slider", 0, 1, 0, 0, 0, 0};
const KST_TypeDesc rect_mask2d_desc = {"RectMask2D", 0, 1, 0, 0, 0, 0};
const KST_TypeDesc layout_element_desc = {"LayoutElement", 0, 1, 0, 0, 0, 0};
const KST_TypeDesc horizontal_layout_desc = {"HorizontalLayoutGroup", 0, 1, 0, 0, 0, 0};
const KST_TypeDesc vertical_layout_desc = {"VerticalLayoutGroup", 0, 1, 0, 0, 0, 0};
const KST_TypeDesc grid_layout_desc = {"GridLayoutGroup", 0, 1, 0, 0, 0, 0};
const KST_TypeDesc content_size_fitter_desc = {"ContentSizeFitter", 0, 1, 0, 0, 0, 0};
const KST_TypeDesc scrollbar_desc = {"Scrollbar", 0, 1, 0, 0, 0, 0};
const KST_TypeDesc scroll_rect_desc = {"ScrollRect", 0, 1, 0, 0, 0, 0};
const KST_TypeDesc input_field_desc = {"InputField", 0, 1, 0, 0, 0, 0};
const KST_TypeDesc dropdown_desc = {"Dropdown", 0, 1, 0, 0, 0, 0};
const KST_TypeDesc mask_desc = {"Mask", 0, 1, 0, 0, 0, 0};
// Draggable is number 91, the last engine type, yet it is defined alongside the UI placeholders.
const KST_TypeDesc draggable_desc = {"Draggable", 0, 1, 0, 0, 0, 0};
