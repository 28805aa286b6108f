// Sorting groups: the world's SortingGroup components as a cached build, and
// the sort that keeps every group's members together among its siblings.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "core/app.h"
#include "render/components/render_components.h"
#include "render/renderer.h"
#include "render/view/view.h"
#include "render/view/view_state.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world_record.h"

namespace {

// Depth counting follows parent links at most this many steps.
enum { MAX_GROUP_DEPTH = 4096 };

// Doubles from the current capacity, or from 256 when empty, until it reaches needed. If realloc
// fails, the old rows and capacity stay in place and 0 is returned.
int GrowU32(uint32_t** rows, uint32_t* capacity, uint32_t needed) {
    if (needed <= *capacity) return 1;
    uint32_t grown = *capacity ? *capacity : 256;
    while (grown < needed) grown *= 2;
    void* memory = realloc(*rows, size_t(grown) * sizeof(uint32_t));
    if (!memory) return 0;
    *rows = static_cast<uint32_t*>(memory);
    *capacity = grown;
    return 1;
}

// Builds the per-entity group table and the build rows; 0 on a failed growth.
int RebuildCache(App* app, ViewState& v, int32_t count, const Entity* entities, uint32_t slots, uint64_t change) {
    // The cache is marked invalid first, so any failure below forces a rebuild on the next call.
    v.cache_valid = 0;
    if (!GrowU32(&v.entity_groups, &v.entity_group_capacity, slots)) return 0;
    // entity_groups maps an entity slot to its group number, with 0 meaning none. Group numbers
    // start at 1.
    memset(v.entity_groups, 0, size_t(slots) * sizeof(uint32_t));
    if (!View_GrowArray(&v.build_rows, &v.build_capacity, count) || !View_GrowArray(&v.depths, &v.depth_capacity, count))
        return 0;
    if (!View_GrowArray(&v.walk_stack, &v.walk_capacity, 256)) return 0;
    // Component indices ordered by depth, outermost first, stable.
    int32_t* order = static_cast<int32_t*>(malloc(size_t(count) * sizeof(int32_t)));
    if (!order) return 0;
    // An entity's depth is its number of ancestors.
    for (int32_t i = 0; i < count; i++) {
        int32_t depth = 0;
        for (Entity e = Transform_GetParent(app, entities[i]); e && depth < MAX_GROUP_DEPTH;
             e = Transform_GetParent(app, e))
            depth++;
        v.depths[i] = depth;
        order[i] = i;
    }
    // The stable sort by depth gives enclosing groups lower numbers than the groups nested in
    // them. For example, depths {2,0,1} give order {1,2,0}, so component 1 becomes group 1.
    std::stable_sort(order, order + count, [&](int32_t a, int32_t b) { return v.depths[a] < v.depths[b]; });
    for (int32_t g = 1; g <= count; g++) {
        int32_t component = order[g - 1];
        Entity entity = entities[component];
        GroupBuildRow& row = v.build_rows[g - 1];
        row.component = component;
        row.entity = entity;
        Entity parent = Transform_GetParent(app, entity);
        // The parent's entry already holds its nearest enclosing group, because shallower groups
        // were written first. It is 0 when there is no parent or its slot is out of range.
        row.parent = parent && Entity_SlotOf(parent) < slots ? int32_t(v.entity_groups[Entity_SlotOf(parent)]) : 0;
        row.sprite_renderer = Component_IsEnabled(app, entity, KST_TYPE_SPRITE_RENDERER)
                                  ? Component_Get(app, entity, KST_TYPE_SPRITE_RENDERER)
                                  : nullptr;
        // Deeper groups come later and overwrite, so each entity ends with
        // its nearest enclosing group.
        int32_t top = 0;
        // A depth-first walk marks the entity and every descendant it reaches with group g.
        v.walk_stack[top++] = entity;
        while (top > 0) {
            Entity e = v.walk_stack[--top];
            if (Entity_SlotOf(e) < slots) v.entity_groups[Entity_SlotOf(e)] = uint32_t(g);
            for (Entity child = Transform_FirstChild(app, e); child; child = Transform_NextSibling(app, child)) {
                if (top >= v.walk_capacity && !View_GrowArray(&v.walk_stack, &v.walk_capacity, int64_t(top) + 1))
                    break;
                v.walk_stack[top++] = child;
            }
        }
    }
    free(order);
    // The cache records the component count and the structure version it was built for.
    v.cached_group_count = count;
    v.cached_change = change;
    v.cache_valid = 1;
    return 1;
}

}  // namespace

void BuildWorldGroups(App* app, Renderer* renderer, const ViewInfo* info, int world_usable) {
    ViewState& v = renderer->view;
    v.group_count = 0;
    v.world_group_count = 0;
    // The counts are reset first, so every early return leaves no groups.
    if (!world_usable || !app->world) return;
    int32_t count = Component_ActiveCount(app, KST_TYPE_SORTING_GROUP);
    if (count <= 0) return;
    const Entity* entities = Component_Entities(app, KST_TYPE_SORTING_GROUP);
    const SortingGroup* groups = static_cast<const SortingGroup*>(Component_Items(app, KST_TYPE_SORTING_GROUP));
    if (!entities || !groups) return;
    uint32_t slots = app->world->index_end;
    uint64_t change = app->world->structure_version;
    // The cache is rebuilt only when the world structure or the component count changed, or when
    // there are more slots than the table holds.
    if (!v.cache_valid || v.cached_change != change || v.cached_group_count != count ||
        v.entity_group_capacity < slots) {
        if (!RebuildCache(app, v, count, entities, slots, change)) return;
    }
    // Groups are indexed from 1 and slot 0 is unused, hence count + 1.
    if (!View_GrowArray(&v.groups, &v.group_capacity, int64_t(count) + 1)) return;
    for (int32_t g = 1; g <= count; g++) {
        const GroupBuildRow& row = v.build_rows[g - 1];
        const SortingGroup& group = groups[row.component];
        const float* world = Transform_WorldOf(app, Entity_SlotOf(row.entity));
        // Elements 12 to 14 of the world matrix are the translation, which is also what
        // SpriteSortPoint mode 1 returns.
        float point[3] = {world[12], world[13], world[14]};
        const SpriteRenderer* s = static_cast<const SpriteRenderer*>(row.sprite_renderer);
        // For a nonzero sort point, mode 2 moves the point to the sprite's centre, and any other
        // mode keeps the fallback.
        if (s && s->sort_point != 0) {
            float fallback[3] = {point[0], point[1], point[2]};
            SpriteSortPoint(point, Sprite_GetDraw(app, s->sprite), world, s->sort_point, s->flip_x, s->flip_y,
                            s->draw_mode != 0, s->size, fallback);
        }
        SortGroup& out = v.groups[g];
        // sort_at_root makes the group sort among the root items instead of inside its enclosing
        // group.
        out.parent = group.sort_at_root ? 0 : row.parent;
        out.order = group.order_in_layer;
        out.layer_index = LayerIndex(info, group.sorting_layer);
        out.sort_y = point[1];
        out.key = Render_TransparentKey(out.layer_index, group.order_in_layer, Distance(info, point), 0);
    }
    v.group_count = v.world_group_count = count;
}

// Sorts a group's members by key and then index, writes them into out starting at position, and
// expands nested group pseudo-pairs recursively in place. Returns the position after the last pair
// written. The recursion is as deep as the nesting.
int32_t ExpandGroup(Renderer* renderer, int32_t group, SortPair* out, int32_t position) {
    ViewState& v = renderer->view;
    SortPair* begin = v.members + v.group_start[group];
    SortPair* end = begin + v.group_counter[group];
    if (end - begin > 1)
        std::sort(begin, end, [](const SortPair& a, const SortPair& b) { return ComparePairStable(a, b) < 0; });
    for (SortPair* p = begin; p < end; p++) {
        if (p->index & SORT_PAIR_GROUP) position = ExpandGroup(renderer, int32_t(p->index & ~SORT_PAIR_GROUP), out, position);
        else out[position++] = *p;
    }
    return position;
}

SortPair* SortWithGroups(App* app, Renderer* renderer, SortPair* pairs, SortPair* scratch, int32_t n) {
    ViewState& v = renderer->view;
    int32_t groups = v.group_count;
    // The group arrays are indexed 1 to groups, hence groups + 2.
    if (!View_GrowArray(&v.group_start, &v.group_array_capacity, int64_t(groups) + 2)) return nullptr;
    if (!View_GrowArray(&v.group_counter, &v.group_counter_capacity, int64_t(groups) + 2) ||
        !View_GrowArray(&v.members, &v.member_capacity, int64_t(groups) + n) ||
        !View_GrowArray(&v.expanded, &v.expanded_capacity, n))
        return nullptr;
    // The root list holds at most every pair and every group.
    if (v.pair_capacity < int64_t(n) + groups) return nullptr;
    const ViewItem* items = v.items;
    memset(v.group_counter, 0, size_t(groups + 2) * sizeof(int32_t));
    // A pair joins its item's group only if the group number is in range and the key's top two
    // bits are 01, as Render_TransparentKey makes them. Opaque keys stay at the root.
    auto grouped = [&](const SortPair& p) {
        int32_t g = items[p.index].group;
        return g > 0 && g <= groups && (p.key >> 62) == 1 ? g : 0;
    };
    for (int32_t i = 0; i < n; i++)
        if (int32_t g = grouped(pairs[i])) v.group_counter[g]++;
    for (int32_t g = 1; g <= groups; g++)
        if (v.groups[g].parent > 0) v.group_counter[v.groups[g].parent]++;
    int32_t total = 0;
    // Prefix sums turn the counts into starts, and the counters are cleared for reuse as fill
    // cursors. For example, counts {3,0,2} give starts {0,3,3}.
    for (int32_t g = 1; g <= groups; g++) {
        v.group_start[g] = total;
        total += v.group_counter[g];
        v.group_counter[g] = 0;
    }
    int32_t root = 0;
    // key_or ^ key_and holds the bits that differ between root keys, so SortPairs sorts only on
    // those bits.
    uint64_t key_or = 0, key_and = ~0ull;
    for (int32_t i = 0; i < n; i++) {
        if (int32_t g = grouped(pairs[i])) {
            v.members[v.group_start[g] + v.group_counter[g]++] = pairs[i];
        } else {
            scratch[root++] = pairs[i];
            key_or |= pairs[i].key;
            key_and &= pairs[i].key;
        }
    }
    for (int32_t g = 1; g <= groups; g++) {
        // Each group enters its parent's list, or the root list, as one pair carrying the group
        // key and the flagged group number.
        SortPair pseudo = {v.groups[g].key, uint32_t(g) | SORT_PAIR_GROUP};
        int32_t parent = v.groups[g].parent;
        if (parent > 0) {
            v.members[v.group_start[parent] + v.group_counter[parent]++] = pseudo;
        } else {
            scratch[root++] = pseudo;
            key_or |= pseudo.key;
            key_and &= pseudo.key;
        }
    }
    // pairs is passed as scratch because all of its entries are already copied into scratch or
    // members.
    SortPair* sorted = SortPairs(app, renderer, scratch, pairs, root, key_or ^ key_and);
    int32_t position = 0;
    v.silhouette_point_index = -1;
    for (int32_t i = 0; i < root; i++) {
        // The point index counts expanded positions. A group whose key is at or above the point
        // lands entirely after it.
        if (v.silhouette_point_index < 0 && sorted[i].key >= v.silhouette_point_key) v.silhouette_point_index = position;
        if (sorted[i].index & SORT_PAIR_GROUP)
            position = ExpandGroup(renderer, int32_t(sorted[i].index & ~SORT_PAIR_GROUP), v.expanded, position);
        else v.expanded[position++] = sorted[i];
    }
    // When no root entry reaches the point, the point is the end of the list.
    if (v.silhouette_point_index < 0) v.silhouette_point_index = position;
    return v.expanded;
}
