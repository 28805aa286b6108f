// Caret stops of the edited field as the frame pass draws them, and the
// caret moves between visual lines that the Up, Down, Home and End keys make.

#include <cmath>
#include <cstdlib>

#include "ui/components/ui_components.h"
#include "ui/input_field/input_field.h"
#include "ui/interaction/ui_interaction.h"
#include "ui/text_geometry/text_geometry.h"
#include "world/components/component.h"

// Computes the caret stops of an input field's text component as the frame pass draws it, with the
// current edit scroll as text offset, and uses them to move the caret between visual lines.
// EditLayoutOf allocates the stops array, which every caller releases with EditLayout_Free even on
// failure; that works because out is zeroed first. CaretLine and CaretLineEdge map the caret's
// byte index to a stop by character count, move between or along lines, and map the chosen stop
// back to a byte index.
int EditLayoutOf(App* app, UIState* ui, const InputField* field, EditLayout* out) {
    *out = {};
    if (!app || !ui || !field || !field->text_component) return 0;
    Entity text_entity = field->text_component;
    int32_t node_index = UI_NodeIndex(ui, text_entity);
    if (node_index < 0) return 0;
    const UIText* source = static_cast<const UIText*>(Component_Get(app, text_entity, KST_TYPE_UI_TEXT));
    if (!source || !source->font || !Component_IsEnabled(app, text_entity, KST_TYPE_UI_TEXT)) return 0;
    int32_t hit_index = UI_HitRectOf(ui, text_entity);
    if (hit_index < 0) return 0;
    // The stops are computed over the text as drawn: masked, plain, unwrapped
    // on a single line.
    UIText* display = static_cast<UIText*>(std::malloc(sizeof(UIText)));
    TextCaret* stops = static_cast<TextCaret*>(std::malloc(UI_MAX_CARET_STOPS * sizeof(TextCaret)));
    if (!display || !stops) {
        std::free(display);
        std::free(stops);
        return 0;
    }
    InputFieldDisplayText(field, source, display);
    // A copy of the node takes the edit scroll, so the stored node keeps its own offset.
    UINode node = ui->nodes[node_index];
    node.text_offset[0] = ui->edit_scroll[0];
    node.text_offset[1] = ui->edit_scroll[1];
    // A root index out of range gives root space 0.
    int root_space = node.root >= 0 && node.root < ui->node_count ? ui->nodes[node.root].root_space : 0;
    out->stop_count = CaretStops(app, &node, root_space, display, display->text, stops, UI_MAX_CARET_STOPS,
                                 &out->ascent, &out->descent, nullptr);
    TextAnchor(app, &node, display, display->text, out->anchor, nullptr);
    std::free(display);
    out->stops = stops;
    out->hit_index = hit_index;
    // Returns 0 when there are no stops, yet stops is still set and must be freed.
    return out->stop_count > 0;
}

void EditLayout_Free(EditLayout* layout) {
    std::free(layout->stops);
    layout->stops = nullptr;
    layout->stop_count = 0;
}

// The stop of the caret: characters before it, at most the last stop.
static int32_t CaretStop(const UIState* ui, const InputField* field, const EditLayout* layout) {
    // ui->caret is a byte index; counting characters before it gives the stop index, clamped to
    // the last stop.
    int32_t i = CharactersBefore(field->text, ui->caret);
    return i < layout->stop_count - 1 ? i : layout->stop_count - 1;
}

int32_t CaretLine(App* app, UIState* ui, const InputField* field, int direction) {
    EditLayout layout;
    if (!EditLayoutOf(app, ui, field, &layout)) {
        EditLayout_Free(&layout);
        // Without a layout the caret stays where it is.
        return ui ? ui->caret : 0;
    }
    const TextCaret* stops = layout.stops;
    int32_t i = CaretStop(ui, field, &layout);
    // Picks the stop on the neighbouring line whose x is closest to the caret's, ties keeping the
    // first; with no such line, Up goes to the start and Down to the end of the text.
    int32_t line = stops[i].line + direction, best = -1;
    float best_distance = 0;
    for (int32_t k = 0; k < layout.stop_count; k++) {
        if (stops[k].line != line) continue;
        float distance = std::fabs(stops[k].x - stops[i].x);
        if (best < 0 || distance < best_distance) best = k, best_distance = distance;
    }
    EditLayout_Free(&layout);
    if (best < 0) return direction < 0 ? 0 : InputField_Length(field);
    return ByteOfCharacter(field->text, best);
}

int32_t CaretLineEdge(App* app, UIState* ui, const InputField* field, int to_end) {
    EditLayout layout;
    if (!EditLayoutOf(app, ui, field, &layout)) {
        EditLayout_Free(&layout);
        return to_end ? InputField_Length(field) : 0;
    }
    const TextCaret* stops = layout.stops;
    // Scans the stops on the caret's line to its first or last one; stop 0 maps to byte 0.
    int32_t i = CaretStop(ui, field, &layout), line = stops[i].line, edge = i;
    if (to_end) {
        while (edge + 1 < layout.stop_count && stops[edge + 1].line == line) edge++;
    } else {
        while (edge > 0 && stops[edge - 1].line == line) edge--;
    }
    EditLayout_Free(&layout);
    return edge < 1 ? 0 : ByteOfCharacter(field->text, edge);
}
