// Every physics query with arbitrary origins, directions, sizes, angles,
// distances, capacities and filters (NaN, infinite and huge values
// included) against one small fixed world: no crash, no hang, never more
// results written than the capacity, entity lists sorted and distinct.
#include <cstdint>
#include <cstring>

#include "core/app.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/physics2d.h"
#include "physics2d/queries/queries.h"
#include "physics2d/snapshots/shape_snapshot.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

struct Reader {
    const uint8_t* data;
    size_t size, at;
    void Bytes(void* out, size_t n) {
        uint8_t* o = static_cast<uint8_t*>(out);
        for (size_t i = 0; i < n; i++) o[i] = at < size ? data[at++] : 0;
    }
    float Float() {
        float v;
        Bytes(&v, sizeof v);
        return v;
    }
    uint32_t Word() {
        uint32_t v;
        Bytes(&v, sizeof v);
        return v;
    }
};

// Built on the first run and kept, so every run queries the same world.
App g_app;
Entity g_entities[8];

Entity Place(float x, float y, int body_type) {
    const Entity e = Entity_Create(&g_app);
    Transform* t = static_cast<Transform*>(Component_Add(&g_app, e, KST_TYPE_TRANSFORM));
    t->position[0] = x;
    t->position[1] = y;
    if (body_type >= 0) {
        Rigidbody2D* r = static_cast<Rigidbody2D*>(Component_Add(&g_app, e, KST_TYPE_RIGIDBODY2D));
        r->body_type = body_type;
        r->gravity_scale = 0.0f;
    }
    return e;
}

// Eight entities on a 4 by 2 grid: x is -4, -1, 2 or 5, and y is -1 or 2. Odd k get circles of
// radius 0.7, and even k get 2 by 1 boxes, with k = 4 a trigger. k = 0, 3 and 6 are kinematic with
// zero gravity, and the rest have no body. One Tick and a Frame of 0 come before any query.
void MakeWorld() {
    World_Init(&g_app);
    for (int k = 0; k < 8; k++) {
        const Entity e = Place(float(k % 4) * 3.0f - 4.0f, float(k / 4) * 3.0f - 1.0f, k % 3 == 0 ? RIGIDBODY2D_KINEMATIC : -1);
        if (k % 2) {
            static_cast<CircleCollider2D*>(Component_Add(&g_app, e, KST_TYPE_CIRCLE_COLLIDER2D))->radius = 0.7f;
        } else {
            BoxCollider2D* b = static_cast<BoxCollider2D*>(Component_Add(&g_app, e, KST_TYPE_BOX_COLLIDER2D));
            b->size[0] = 2.0f;
            b->size[1] = 1.0f;
            b->is_trigger = k == 4;
        }
        g_entities[k] = e;
    }
    Physics2D_Tick(&g_app);
    Physics2D_Frame(&g_app, 0.0f);
}

// Only the first min(count, capacity) entries may be written. Their keys, with the two 32-bit
// halves swapped (low half compared first), must strictly rise, which also makes them distinct.
// Every entry from there up to index 16 must still hold the 0x5A fill. Example: count 5 with
// capacity 3 checks entries 3 to 16.
void CheckEntities(const Entity* out, int32_t count, int32_t capacity) {
    Check(count >= 0);
    const int32_t written = count < capacity ? count : capacity;
    for (int32_t i = 1; i < written; i++) {
        const uint64_t a = out[i - 1] << 32 | out[i - 1] >> 32, b = out[i] << 32 | out[i] >> 32;
        Check(a < b);
    }
    for (int32_t i = written; i < 17; i++) Check(out[i] == Entity(0x5A5A5A5A5A5A5A5AULL));
}

// The same capacity check for hits, looking only at each hit's entity.
void CheckHits(const RaycastHit2D* hits, int32_t count, int32_t capacity) {
    Check(count >= 0);
    const int32_t written = count < capacity ? count : capacity;
    for (int32_t i = written; i < 17; i++) Check(hits[i].entity == Entity(0x5A5A5A5A5A5A5A5AULL));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_app.world) MakeWorld();
    Reader r{data, size, 0};
    uint8_t op = 0;
    r.Bytes(&op, 1);
    const float a[2] = {r.Float(), r.Float()};
    const float b[2] = {r.Float(), r.Float()};
    const float c[2] = {r.Float(), r.Float()};
    const float scalar = r.Float(), angle = r.Float();
    const uint32_t mask = r.Word();
    // Capacity runs from 0 to 17, and the arrays have 17 slots, so capacity 17 leaves no fill
    // entries to check.
    const int32_t capacity = int32_t(r.Word() % 18);
    ContactFilter2D filter;
    r.Bytes(&filter, sizeof filter);
    // Bit 0x80 passes the filter. Bit 0x40 turns off hits on triggers, and bit 0x20 turns off
    // starting inside colliders. op % 18 picks the query, so these bits also move the choice.
    // Example: op 0xA5 (165) passes the filter, keeps trigger hits, disallows starting inside, and
    // runs case 3.
    const ContactFilter2D* f = (op & 0x80) ? &filter : nullptr;
    const Entity who = g_entities[r.Word() % 8];
    // These settings stay on g_app, so each run sets both before querying.
    Physics2D_SetQueriesHitTriggers(&g_app, op & 0x40 ? 0 : 1);
    Physics2D_SetQueriesStartInColliders(&g_app, op & 0x20 ? 0 : 1);

    RaycastHit2D hits[17];
    Entity entities[17];
    // The 0x5A fill marks slots a query must not write.
    memset(hits, 0x5A, sizeof hits);
    memset(entities, 0x5A, sizeof entities);
    switch (op % 18) {
        // Single-hit queries get a null output when capacity is 0. Cases 4 to 6 always get `hits`,
        // and their results go unchecked.
        case 0: Physics2D_Raycast(&g_app, a, b, scalar, mask, capacity ? hits : nullptr); break;
        case 1: CheckHits(hits, Physics2D_RaycastAll(&g_app, a, b, scalar, mask, hits, capacity), capacity); break;
        case 2: Physics2D_Linecast(&g_app, a, b, mask, capacity ? hits : nullptr); break;
        case 3: CheckHits(hits, Physics2D_LinecastAll(&g_app, a, b, mask, hits, capacity), capacity); break;
        case 4: Physics2D_CircleCast(&g_app, a, angle, b, scalar, mask, hits); break;
        case 5: Physics2D_BoxCast(&g_app, a, c, angle, b, scalar, mask, hits); break;
        // The low bit of mask doubles as the capsule's direction argument, while the full mask is
        // the layer mask.
        case 6: Physics2D_CapsuleCast(&g_app, a, c, int32_t(mask & 1), angle, b, scalar, mask, hits); break;
        case 7: CheckHits(hits, Physics2D_ColliderCast(&g_app, who, b, scalar, f, hits, capacity), capacity); break;
        case 8: CheckEntities(entities, Physics2D_OverlapPoint(&g_app, a, mask, entities, capacity), capacity); break;
        case 9: CheckEntities(entities, Physics2D_OverlapCircle(&g_app, a, scalar, mask, entities, capacity), capacity); break;
        case 10: CheckEntities(entities, Physics2D_OverlapBox(&g_app, a, c, angle, mask, entities, capacity), capacity); break;
        case 11:
            CheckEntities(entities, Physics2D_OverlapCapsule(&g_app, a, c, int32_t(mask & 1), angle, mask, entities, capacity),
                          capacity);
            break;
        case 12: CheckEntities(entities, Physics2D_OverlapArea(&g_app, a, b, mask, entities, capacity), capacity); break;
        case 13: CheckEntities(entities, Physics2D_OverlapCollider(&g_app, who, f, entities, capacity), capacity); break;
        case 14: {
            ContactReport2D reports[17];
            // Only a non-negative count is checked; the reports themselves are not.
            const int32_t n = Physics2D_GetContacts(&g_app, who, f, reports, capacity);
            Check(n >= 0);
            Physics2D_IsTouching(&g_app, who, g_entities[mask % 8], f);
            Physics2D_IsTouchingLayers(&g_app, who, mask);
            break;
        }
        case 15:
            CheckEntities(entities, Physics2D_GetContactEntities(&g_app, who, f, entities, capacity), capacity);
            break;
        case 16: {
            ColliderDistance2D d;
            Physics2D_Distance(&g_app, who, g_entities[mask % 8], &d);
            float p[2];
            Physics2D_ClosestPoint(&g_app, who, a, p);
            break;
        }
        default: {
            const float box[4] = {a[0], a[1], b[0], b[1]};
            // The box is built from a and b, and the output is null with zero capacity.
            Physics2D_GatherShapes(&g_app, box, mask, int(op & 1), nullptr, 0);
            break;
        }
    }
    return 0;
}
