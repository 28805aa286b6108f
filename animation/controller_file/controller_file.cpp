// "KST_CONTROLLER 1" files: the reader and the writer, loading by path or
// reference, reloading after an edit on disk, and saving.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "animation/animation.h"
#include "animation/behaviours/behaviours.h"
#include "animation/controllers/controller_internal.h"
#include "animation/masks/avatar_mask.h"
#include "animation/system/animation_system.h"
#include "animation/text/anim_text.h"
#include "core/file/file.h"
#include "core/log/log.h"

// ---- reading ----

namespace {

// What later lines attach to, by index: the arrays move as they grow.
struct ControllerReader {
    App* app;
    AnimatorController* c;
    // The blend tree that child lines attach to. A tree line sets it and end_tree clears it. While
    // it is -1, child lines are skipped.
    int32_t tree;                   // current blend tree, -1 none
    // A layer line sets this and end_layer clears it. State, machine, transition, behaviour and
    // condition lines that come while it is -1 are skipped.
    int32_t layer;                  // current layer, -1 none
    // Reset to -1 by every new layer, so a condition line can never attach to a transition of the
    // layer before.
    int32_t transition;             // current transition of the current layer, -1 none
    // The slot is kept as a layer index plus a slot index, apart from layer. This lets bfield
    // lines find it by index even after other arrays grow. Both end_behaviour and end_layer reset
    // both fields.
    int32_t behaviour_layer;        // current behaviour: its layer and slot, -1 none
    int32_t behaviour;
};

// Reads one text field into a fixed char array. sizeof field gives the array's full size, so the
// macro only works on real arrays, not on pointers.
#define FIELD(cursor, field) AnimText_Str(cursor, field, sizeof field)

// Handles a 'parameter name kind default' line and appends to the controller's parameters. It
// returns 0 only when Anim_Append yields null.
int ReadParameter(ControllerReader* r, char** cursor) {
    AnimatorParameter* p = Anim_Append(&r->c->parameters, &r->c->parameter_count, &r->c->parameter_capacity);
    if (!p) return 0;
    FIELD(cursor, p->name);
    p->kind = AnimText_Int(cursor);
    p->default_value = AnimText_Num(cursor);
    return 1;
}

// Handles a 'tree name kind x y' line. The new tree becomes current, so the child lines that
// follow attach to it until end_tree.
int ReadTree(ControllerReader* r, char** cursor) {
    BlendTree* t = Anim_Append(&r->c->blend_trees, &r->c->blend_tree_count, &r->c->blend_tree_capacity);
    if (!t) return 0;
    FIELD(cursor, t->name);
    t->kind = AnimText_Int(cursor);
    FIELD(cursor, t->parameter_x);
    FIELD(cursor, t->parameter_y);
    r->tree = r->c->blend_tree_count - 1;
    return 1;
}

// Only called while a tree is current, which the dispatcher checks. The tree pointer stays usable
// across the append because only this tree's children array grows. The field order matches the
// child line that PutTrees writes.
int ReadChild(ControllerReader* r, char** cursor) {
    BlendTree* t = &r->c->blend_trees[r->tree];
    BlendTreeChild* child = Anim_Append(&t->children, &t->child_count, &t->child_capacity);
    if (!child) return 0;
    // With no clip token, clip is left at 0 and nothing is loaded.
    const char* clip = AnimText_Token(cursor);
    child->clip = clip ? AnimationClip_Load(r->app, clip) : 0;
    child->subtree = AnimText_Int(cursor);
    child->threshold = AnimText_Num(cursor);
    child->position[0] = AnimText_Num(cursor);
    child->position[1] = AnimText_Num(cursor);
    child->time_scale = AnimText_Num(cursor);
    FIELD(cursor, child->direct_parameter);
    return 1;
}

// The name is read into a local buffer first, because AddLayerTo needs it to create the layer.
// AddLayerTo fills in defaults, and the fields read after it then overwrite weight, blending,
// default state and node positions.
int ReadLayer(ControllerReader* r, char** cursor) {
    char name[ANIM_TEXT_BYTES];
    FIELD(cursor, name);
    AnimatorLayer* layer = AddLayerTo(r->c, name);
    if (!layer) return 0;
    layer->weight = AnimText_Num(cursor);
    layer->blending = AnimText_Int(cursor);
    layer->default_state = AnimText_Int(cursor);
    // Reads six coordinates in order, matching the six %g values that PutLayer writes after the
    // default state.
    for (float& position : layer->node_positions) position = AnimText_Num(cursor);
    const char* mask = AnimText_Token(cursor);
    // With no mask token, the layer keeps whatever mask AddLayerTo gave it.
    if (mask) layer->mask = AvatarMask_Load(r->app, mask);
    r->layer = r->c->layer_count - 1;
    r->transition = -1;
    return 1;
}

// The layer pointer comes from the dispatcher, which recomputes it from r->layer on every line.
// Only a layer line grows the layers array, and a machine line never does.
int ReadMachine(AnimatorLayer* layer, char** cursor) {
    AnimatorStateMachine* m = Anim_Append(&layer->machines, &layer->machine_count, &layer->machine_capacity);
    if (!m) return 0;
    FIELD(cursor, m->name);
    m->parent = AnimText_Int(cursor);
    m->default_state = AnimText_Int(cursor);
    // Ten floats, matching the ten %g values in PutLayer's machine line. The parent and default
    // state are stored as read, with no range check.
    for (float& position : m->positions) position = AnimText_Num(cursor);
    return 1;
}

// The field order must match PutLayer's state line exactly. A missing clip token leaves clip 0,
// and blend_tree is stored unchecked.
int ReadState(App* app, AnimatorLayer* layer, char** cursor) {
    AnimatorState* s = Anim_Append(&layer->states, &layer->state_count, &layer->state_capacity);
    if (!s) return 0;
    FIELD(cursor, s->name);
    FIELD(cursor, s->tag);
    const char* clip = AnimText_Token(cursor);
    s->clip = clip ? AnimationClip_Load(app, clip) : 0;
    s->blend_tree = AnimText_Int(cursor);
    s->speed = AnimText_Num(cursor);
    FIELD(cursor, s->speed_parameter);
    s->cycle_offset = AnimText_Num(cursor);
    FIELD(cursor, s->cycle_offset_parameter);
    // Any non-zero number reads as true, so the stored flag is always 0 or 1.
    s->write_defaults = AnimText_Int(cursor) != 0;
    s->position[0] = AnimText_Num(cursor);
    s->position[1] = AnimText_Num(cursor);
    s->machine = AnimText_Int(cursor);
    return 1;
}

// The field order matches PutLayer's transition line. The new transition becomes current, so the
// condition lines after it attach to it.
int ReadTransition(ControllerReader* r, AnimatorLayer* layer, char** cursor) {
    AnimatorTransition* t = Anim_Append(&layer->transitions, &layer->transition_count, &layer->transition_capacity);
    if (!t) return 0;
    t->source = AnimText_Int(cursor);
    t->destination = AnimText_Int(cursor);
    t->has_exit_time = AnimText_Int(cursor) != 0;
    t->exit_time = AnimText_Num(cursor);
    t->fixed_duration = AnimText_Int(cursor) != 0;
    t->duration = AnimText_Num(cursor);
    t->offset = AnimText_Num(cursor);
    t->interruption_source = AnimText_Int(cursor);
    t->ordered_interruption = AnimText_Int(cursor) != 0;
    t->can_transition_to_self = AnimText_Int(cursor) != 0;
    t->mute = AnimText_Int(cursor) != 0;
    t->solo = AnimText_Int(cursor) != 0;
    t->machine = AnimText_Int(cursor);
    r->transition = layer->transition_count - 1;
    return 1;
}

// Keeps at most ANIM_MAX_CONDITIONS conditions per transition. Extra condition lines, or a count
// already out of range, are skipped without failing the read.
void ReadCondition(AnimatorTransition* t, char** cursor) {
    if (t->condition_count < 0 || t->condition_count >= ANIM_MAX_CONDITIONS) return;
    AnimatorCondition* condition = &t->conditions[t->condition_count++];
    // Zeroing also clears the fields the line does not carry, such as parameter_index.
    memset(condition, 0, sizeof *condition);
    FIELD(cursor, condition->parameter);
    condition->mode = AnimText_Int(cursor);
    condition->threshold = AnimText_Num(cursor);
}

// State, machine and type name are stored as read. Field text arrives later on bfield lines, and
// the slot is built only after the whole text is read.
int ReadBehaviour(ControllerReader* r, AnimatorLayer* layer, char** cursor) {
    AnimatorBehaviour* b = Anim_Append(&layer->behaviours, &layer->behaviour_count, &layer->behaviour_capacity);
    if (!b) return 0;
    b->state = AnimText_Int(cursor);
    b->machine = AnimText_Int(cursor);
    FIELD(cursor, b->type_name);
    r->behaviour_layer = r->layer;
    r->behaviour = layer->behaviour_count - 1;
    return 1;
}

// One line of field text: the rest of the line; dropped when the text would not hold it.
void ReadFieldLine(AnimatorBehaviour* b, char** cursor) {
    // Skips the blanks between the keyword and the field's text. The indentation before the
    // keyword is not part of what reaches here.
    const char* line = *cursor;
    while (*line == ' ' || *line == '\t') line++;
    size_t have = strlen(b->field_text);
    size_t n = strlen(line);
    // The +2 leaves room for the newline and the terminator. Example with 9216 bytes and have
    // 9200: n 14 gives 9216, which is refused. n 13 fits, with the newline at 9213 and the
    // terminator at 9214.
    if (have + n + 2 >= BEHAVIOUR_TEXT_BYTES) return;
    memcpy(b->field_text + have, line, n);
    b->field_text[have + n] = '\n';
    b->field_text[have + n + 1] = 0;
}

// AnimText_ReadLines calls this once per line, passing the keyword. The layer and behaviour
// pointers are recomputed from indices on every call, because earlier lines may have grown the
// arrays. Unknown keywords and lines out of context return 1, so they are skipped rather than
// ending the read.
int ReadControllerLine(void* user, const char* keyword, char** cursor) {
    ControllerReader* r = static_cast<ControllerReader*>(user);
    AnimatorLayer* layer = r->layer >= 0 ? &r->c->layers[r->layer] : nullptr;
    AnimatorBehaviour* behaviour =
        r->behaviour >= 0 ? &r->c->layers[r->behaviour_layer].behaviours[r->behaviour] : nullptr;
    if (!strcmp(keyword, "parameter")) return ReadParameter(r, cursor);
    if (!strcmp(keyword, "tree")) return ReadTree(r, cursor);
    if (!strcmp(keyword, "child")) return r->tree >= 0 ? ReadChild(r, cursor) : 1;
    if (!strcmp(keyword, "end_tree")) {
        r->tree = -1;
        return 1;
    }
    if (!strcmp(keyword, "layer")) return ReadLayer(r, cursor);
    if (!strcmp(keyword, "end_layer")) {
        // Closing a layer also ends any open transition and behaviour. A stray condition or bfield
        // line after end_layer is then dropped.
        r->layer = r->transition = r->behaviour = r->behaviour_layer = -1;
        return 1;
    }
    if (!strcmp(keyword, "bfield")) {
        if (behaviour) ReadFieldLine(behaviour, cursor);
        return 1;
    }
    if (!strcmp(keyword, "end_behaviour")) {
        // The slots are built once the whole text is read (Controller_BuildBehaviours).
        r->behaviour = r->behaviour_layer = -1;
        return 1;
    }
    // Every keyword below needs a current layer. Outside a layer they are skipped.
    if (!layer) return 1;
    if (!strcmp(keyword, "state")) return ReadState(r->app, layer, cursor);
    if (!strcmp(keyword, "machine")) return ReadMachine(layer, cursor);
    if (!strcmp(keyword, "transition")) return ReadTransition(r, layer, cursor);
    if (!strcmp(keyword, "behaviour")) return ReadBehaviour(r, layer, cursor);
    // A condition line with no current transition in this layer is ignored.
    if (!strcmp(keyword, "condition") && r->transition >= 0) ReadCondition(&layer->transitions[r->transition], cursor);
    return 1;
}

// Replaces the record's content by the text; 1 on success.
int ParseController(App* app, AnimatorController* c, char* text) {
    // Clearing first means the record holds only what this text gives. When the read fails
    // partway, it keeps whatever was read before the failure.
    ClearController(c);
    ControllerReader reader{app, c, -1, -1, -1, -1, -1};
    if (!AnimText_ReadLines(text, "KST_CONTROLLER", ReadControllerLine, &reader)) return 0;
    // A text with no layer lines still gets the base layer, which keeps the rule of at least one
    // layer.
    if (c->layer_count == 0 && !AddLayerTo(c, kBaseLayerName)) return 0;
    return 1;
}

// ---- writing ----

void PutClip(App* app, AnimTextBuffer* out, int32_t clip) {
    // Clip 0 passes a null path to AnimFile_PutReference. Any other handle passes the clip's path.
    AnimFile_PutReference(app, out, clip ? AnimationClip_Path(app, clip) : nullptr);
}

void PutTrees(App* app, AnimTextBuffer* out, const AnimatorController* c) {
    // Stops once the buffer reports failure through out->ok. Each tree is followed by its indented
    // child lines and an end_tree line, which the reader uses to close the current tree.
    for (int32_t i = 0; i < c->blend_tree_count && out->ok; i++) {
        const BlendTree& t = c->blend_trees[i];
        AnimText_Put(out, "tree ");
        AnimText_PutQuoted(out, t.name);
        AnimText_Put(out, " %d ", t.kind);
        AnimText_PutQuoted(out, t.parameter_x);
        AnimText_Put(out, " ");
        AnimText_PutQuoted(out, t.parameter_y);
        AnimText_Put(out, "\n");
        for (int32_t k = 0; k < t.child_count; k++) {
            const BlendTreeChild& child = t.children[k];
            AnimText_Put(out, "  child ");
            PutClip(app, out, child.clip);
            // %.9g writes enough significant digits for a float to read back as the same value.
            AnimText_Put(out, " %d %.9g %.9g %.9g %.9g ", child.subtree, child.threshold, child.position[0],
                         child.position[1], child.time_scale);
            AnimText_PutQuoted(out, child.direct_parameter);
            AnimText_Put(out, "\n");
        }
        AnimText_Put(out, "end_tree\n");
    }
}

// Splits the text on newlines and writes each non-empty line as a bfield line. Example: "a\n\nb"
// writes "a", skips the empty line, and writes "b", even though "b" has no newline after it.
void PutFieldText(AnimTextBuffer* out, const char* text) {
    for (const char* line = text; *line;) {
        const char* end = strchr(line, '\n');
        size_t n = end ? size_t(end - line) : strlen(line);
        if (n) {
            AnimText_Put(out, "    bfield ");
            AnimText_PutRaw(out, line, n);
            AnimText_Put(out, "\n");
        }
        // Steps past the newline only when there is one, so the loop ends exactly at the
        // terminator.
        line += n + (end ? 1 : 0);
    }
}

void PutLayer(App* app, AnimTextBuffer* out, const AnimatorLayer& layer) {
    AnimText_Put(out, "layer ");
    AnimText_PutQuoted(out, layer.name);
    const float* p = layer.node_positions;
    // The weight uses %.9g, while the node positions use %g and are rounded to six significant
    // digits.
    AnimText_Put(out, " %.9g %d %d %g %g %g %g %g %g ", layer.weight, layer.blending, layer.default_state, p[0], p[1],
                 p[2], p[3], p[4], p[5]);
    AnimFile_PutReference(app, out, layer.mask ? AvatarMask_Path(app, layer.mask) : nullptr);
    AnimText_Put(out, "\n");
    for (int32_t i = 0; i < layer.machine_count && out->ok; i++) {
        const AnimatorStateMachine& m = layer.machines[i];
        const float* q = m.positions;
        AnimText_Put(out, "  machine ");
        AnimText_PutQuoted(out, m.name);
        AnimText_Put(out, " %d %d %g %g %g %g %g %g %g %g %g %g\n", m.parent, m.default_state, q[0], q[1], q[2], q[3],
                     q[4], q[5], q[6], q[7], q[8], q[9]);
    }
    for (int32_t i = 0; i < layer.state_count && out->ok; i++) {
        const AnimatorState& s = layer.states[i];
        AnimText_Put(out, "  state ");
        AnimText_PutQuoted(out, s.name);
        AnimText_Put(out, " ");
        AnimText_PutQuoted(out, s.tag);
        AnimText_Put(out, " ");
        PutClip(app, out, s.clip);
        AnimText_Put(out, " %d %.9g ", s.blend_tree, s.speed);
        AnimText_PutQuoted(out, s.speed_parameter);
        AnimText_Put(out, " %.9g ", s.cycle_offset);
        AnimText_PutQuoted(out, s.cycle_offset_parameter);
        AnimText_Put(out, " %d %g %g %d\n", s.write_defaults ? 1 : 0, s.position[0], s.position[1], s.machine);
    }
    for (int32_t i = 0; i < layer.transition_count && out->ok; i++) {
        const AnimatorTransition& t = layer.transitions[i];
        AnimText_Put(out, "  transition %d %d %d %.9g %d %.9g %.9g %d %d %d %d %d %d\n", t.source, t.destination,
                     t.has_exit_time ? 1 : 0, t.exit_time, t.fixed_duration ? 1 : 0, t.duration, t.offset,
                     t.interruption_source, t.ordered_interruption ? 1 : 0, t.can_transition_to_self ? 1 : 0,
                     t.mute ? 1 : 0, t.solo ? 1 : 0, t.machine);
        // Clamps the count, so an out-of-range count never reads past the conditions array. A
        // negative count writes no conditions.
        int32_t conditions = t.condition_count < ANIM_MAX_CONDITIONS ? t.condition_count : ANIM_MAX_CONDITIONS;
        for (int32_t k = 0; k < conditions; k++) {
            AnimText_Put(out, "    condition ");
            AnimText_PutQuoted(out, t.conditions[k].parameter);
            AnimText_Put(out, " %d %.9g\n", t.conditions[k].mode, t.conditions[k].threshold);
        }
    }
    for (int32_t i = 0; i < layer.behaviour_count && out->ok; i++) {
        const AnimatorBehaviour& b = layer.behaviours[i];
        AnimText_Put(out, "  behaviour %d %d ", b.state, b.machine);
        AnimText_PutQuoted(out, b.type_name);
        AnimText_Put(out, "\n");
        // Built slots write their current data; unbuilt ones the text they were read with.
        char* text = static_cast<char*>(malloc(BEHAVIOUR_TEXT_BYTES));
        if (!text) {
            out->ok = 0;
            break;
        }
        Behaviour_FieldText(app, &b, text);
        PutFieldText(out, text);
        free(text);
        AnimText_Put(out, "  end_behaviour\n");
    }
    AnimText_Put(out, "end_layer\n");
}

}  // namespace

// Returns null for an unknown handle, otherwise what AnimText_Finish returns. Writes the version
// header first, then parameters, blend trees and layers, each loop stopping once out.ok is
// cleared.
char* AnimatorController_ToText(App* app, int32_t controller) {
    const AnimatorController* c = Controller_At(app, controller);
    if (!c) return nullptr;
    AnimTextBuffer out;
    AnimText_Begin(&out);
    AnimText_Put(&out, "KST_CONTROLLER 1\n");
    for (int32_t i = 0; i < c->parameter_count && out.ok; i++) {
        const AnimatorParameter& p = c->parameters[i];
        AnimText_Put(&out, "parameter ");
        AnimText_PutQuoted(&out, p.name);
        AnimText_Put(&out, " %d %.9g\n", p.kind, p.default_value);
    }
    PutTrees(app, &out, c);
    for (int32_t i = 0; i < c->layer_count && out.ok; i++) PutLayer(app, &out, c->layers[i]);
    return AnimText_Finish(&out);
}

int AnimatorController_FromText(App* app, int32_t controller, const char* text) {
    AnimatorController* c = Controller_At(app, controller);
    if (!c || !text) return 0;
    // ParseController takes a writable buffer, so the caller's const text is copied and freed
    // after parsing.
    char* copy = strdup(text);
    if (!copy) return 0;
    int ok = ParseController(app, c, copy);
    free(copy);
    // The parse loads clips and masks, which never move this table; building
    // the behaviour slots may load controllers, which do.
    Controller_BuildBehaviours(app, controller);
    // Bumped even when parsing failed, because ParseController cleared the record either way.
    Controller_At(app, controller)->revision++;
    return ok;
}

void ReloadController(App* app, int32_t controller) {
    AnimatorController* c = Controller_At(app, controller);
    if (!c) return;
    // AnimFile_Read is given this controller's stored file time and its unread buffer. Per the
    // header, unread holds a cause when the file exists but could not be read.
    char* text = AnimFile_Read(app, c->path, &app->animation->controller_times[controller], c->unread);
    // loaded is 1 only when the text was read and also parsed.
    c->loaded = text && ParseController(app, c, text);
    if (!c->loaded) {
        // After a failed read or parse, the record becomes just the base layer. This keeps the
        // rule of at least one layer.
        ClearController(c);
        AddLayerTo(c, kBaseLayerName);
    }
    if (text) KST_FreeFile(text);
    // Behaviours are built and the revision is bumped on both the success path and the failure
    // path.
    Controller_BuildBehaviours(app, controller);
    Controller_At(app, controller)->revision++;
}

// Resolves the reference to a path. If that path is already in the table, the existing handle is
// returned. The search starts at 1 because handle 0 means none.
int AnimatorController_Load(App* app, const char* reference) {
    AnimationState* system = Animation_System(app);
    char path[ANIM_ASSET_PATH_BYTES];
    if (!system || !AnimFile_Resolve(app, reference, path)) return 0;
    for (int32_t i = 1; i < system->controller_count; i++)
        if (!strcmp(system->controllers[i].path, path)) return i;
    // The INT32_MAX check keeps controller_count + 1 from overflowing before the table grows.
    if (system->controller_count == INT32_MAX ||
        !Anim_GrowTableTo(&system->controllers, &system->controller_times, &system->controller_capacity,
                          system->controller_count + 1))
        return 0;
    int32_t handle = system->controller_count++;
    AnimatorController* c = &system->controllers[handle];
    // The new record is zeroed before its path is set, so the first read starts with an empty
    // unread cause and a stored time of 0.
    memset(c, 0, sizeof *c);
    system->controller_times[handle] = 0;
    memcpy(c->path, path, sizeof path);
    ReloadController(app, handle);
    // A file that could not be read still gets a handle holding the base layer. Only a warning is
    // logged.
    if (!system->controllers[handle].loaded)
        KST_Log(KST_LOG_WARNING, "[KST_Animation] Controller okunamadi: %s", path);
    return handle;
}

// Checks the target path, builds the text, and hands it to AnimFile_SaveText together with the
// current path and unread cause. Per the header, the unread cause keeps an unreadable file from
// being saved over. A successful save marks the record as loaded.
int AnimatorController_SaveAs(App* app, int32_t controller, const char* path) {
    AnimatorController* c = Controller_At(app, controller);
    if (!c || !AnimFile_CheckPath(path)) return 0;
    char* text = AnimatorController_ToText(app, controller);
    if (!AnimFile_SaveText(app, c->path, c->unread, path, text, &app->animation->controller_times[controller]))
        return 0;
    c->loaded = 1;
    return 1;
}

int AnimatorController_Save(App* app, int32_t controller) {
    const AnimatorController* c = Controller_At(app, controller);
    // A record with an empty path, such as one never saved, is refused. Otherwise a local copy of
    // its path is passed to AnimatorController_SaveAs.
    if (!c || !c->path[0]) return 0;
    char path[ANIM_ASSET_PATH_BYTES];
    memcpy(path, c->path, sizeof path);
    return AnimatorController_SaveAs(app, controller, path);
}
