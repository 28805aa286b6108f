// One caster into one view caster record: its shape in world space, trimmed,
// bounded and culled, with its keys and sprite silhouettes; and the records of
// a projected tilemap's tile quads.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "assets/asset_database.h"
#include "render/lighting/light2d.h"
#include "render/lighting/light_casters.h"
#include "render/renderer.h"
#include "render/sprites/sprite_geometry.h"
#include "render/view/view.h"
#include "render/view/view_state.h"
#include "sprites/convex/convex_decompose.h"
#include "sprites/physics_shape/physics_shape.h"

namespace {

// TrimPieces reads at most this many pieces, and pieces past it are not kept.
enum { TRIM_PIECES_MAX = 64 };

// Clamps alpha_cutoff into 0..1; NaN gives 0.
float Cutoff(const ShadowCaster2D* caster) {
    float c = caster->alpha_cutoff;
    return c >= 0 ? (c <= 1 ? c : 1.0f) : 0.0f;
}

// Shoelace sum, positive for counter-clockwise pieces: the unit square in that order gives 1.
float PieceArea(const ConvexPiece& p) {
    float sum = 0;
    for (int32_t i = 0; i < p.count; i++) {
        const float* a = p.points[i];
        const float* b = p.points[(i + 1) % p.count];
        sum += a[0] * b[1] - b[0] * a[1];
    }
    return sum * 0.5f;
}

// Points match when they are within 0.0001 on each axis.
bool Near(const float* a, const float* b) { return std::fabs(a[0] - b[0]) <= 0.0001f && std::fabs(a[1] - b[1]) <= 0.0001f; }

// Whether edge (a, b) occurs reversed in another piece.
bool EdgeShared(const ConvexPiece* pieces, int32_t n, int32_t self, const float* a, const float* b) {
    for (int32_t k = 0; k < n; k++) {
        if (k == self) continue;
        const ConvexPiece& q = pieces[k];
        for (int32_t j = 0; j < q.count; j++)
            if (Near(q.points[j], b) && Near(q.points[(j + 1) % q.count], a)) return true;
    }
    return false;
}

// Moves every unshared edge inward by t; keeps the pieces that survive.
int32_t TrimPieces(ConvexPiece* pieces, int32_t n, float t) {
    // Normals and shared edges are taken from this copy, so trimming one piece leaves the tests
    // for the others unchanged.
    ConvexPiece original[TRIM_PIECES_MAX];
    n = std::min(n, int32_t(TRIM_PIECES_MAX));
    memcpy(original, pieces, size_t(n) * sizeof(ConvexPiece));
    int32_t kept = 0;
    for (int32_t k = 0; k < n; k++) {
        const ConvexPiece& p = original[k];
        if (p.count < 3) continue;
        float normal[CONVEX_PIECE_MAX_POINTS][2], offset[CONVEX_PIECE_MAX_POINTS];
        for (int32_t i = 0; i < p.count; i++) {
            const float* a = p.points[i];
            const float* b = p.points[(i + 1) % p.count];
            float dx = b[0] - a[0], dy = b[1] - a[1];
            float len = std::sqrt(dx * dx + dy * dy);
            // This is the left normal, which points inward on a counter-clockwise piece. A
            // zero-length edge gets a zero normal and does not move.
            normal[i][0] = len > 0 ? -dy / len : 0;
            normal[i][1] = len > 0 ? dx / len : 0;
            offset[i] = EdgeShared(original, n, k, a, b) ? 0 : t;
        }
        ConvexPiece out = p;
        // Each corner moves to where its two moved edge lines cross. For the unit square trimmed
        // by 0.1 on all sides, corner (0, 0) goes to (0.1, 0.1).
        for (int32_t i = 0; i < p.count; i++) {
            int32_t e0 = (i + p.count - 1) % p.count, e1 = i;
            // Points on the two moved edge lines through this vertex.
            float p0[2] = {p.points[i][0] + normal[e0][0] * offset[e0], p.points[i][1] + normal[e0][1] * offset[e0]};
            float p1[2] = {p.points[i][0] + normal[e1][0] * offset[e1], p.points[i][1] + normal[e1][1] * offset[e1]};
            float d0[2] = {normal[e0][1], -normal[e0][0]};  // edge directions
            float d1[2] = {normal[e1][1], -normal[e1][0]};
            float cross = d0[0] * d1[1] - d0[1] * d1[0];
            // Parallel edges have no crossing, so the corner takes the point moved along the next
            // edge.
            if (std::fabs(cross) < 0.000001f) {
                out.points[i][0] = p1[0];
                out.points[i][1] = p1[1];
            } else {
                float s = ((p1[0] - p0[0]) * d1[1] - (p1[1] - p0[1]) * d1[0]) / cross;
                out.points[i][0] = p0[0] + d0[0] * s;
                out.points[i][1] = p0[1] + d0[1] * s;
            }
        }
        // An edge whose direction flips means the trim went past the piece's width; a strip 0.1
        // wide trimmed by 0.1 on both sides flips. Such pieces, and those left with almost no
        // area, are dropped.
        bool reversed = false;
        for (int32_t i = 0; i < p.count && !reversed; i++) {
            int32_t j = (i + 1) % p.count;
            float ox = p.points[j][0] - p.points[i][0], oy = p.points[j][1] - p.points[i][1];
            float nx = out.points[j][0] - out.points[i][0], ny = out.points[j][1] - out.points[i][1];
            reversed = ox * nx + oy * ny < 0;
        }
        if (!reversed && PieceArea(out) > 0.00000001f) pieces[kept++] = out;
    }
    return kept;
}

int GrowPieces(const CasterTarget* t, int64_t needed) { return View_GrowArray(t->pieces, t->piece_capacity, needed); }

// Appends a zeroed record whose order_index is its position. Returns nullptr when growth fails,
// leaving the count unchanged.
ViewCaster* AppendCaster(const CasterTarget* t) {
    if (!View_GrowArray(t->casters, t->caster_capacity, int64_t(*t->caster_count) + 1)) return nullptr;
    ViewCaster* c = *t->casters + *t->caster_count;
    memset(c, 0, sizeof *c);
    c->order_index = *t->caster_count;
    (*t->caster_count)++;
    return c;
}

float Len2(float x, float y) { return std::sqrt(x * x + y * y); }

// Sets the same color the other silhouettes carry: the alpha cutoff in the third component, alpha
// 1.
void SetSilhouetteColor(SpriteInstance* instance, float cutoff) {
    instance->color[0] = 0;
    instance->color[1] = 0;
    instance->color[2] = cutoff;
    instance->color[3] = 1;
}

// The silhouettes of a caster with a sprite: the renderer silhouette when the
// caster uses it, and for projected casters the ground instance, never
// mirrored vertically.
void CasterSilhouettes(App* app, const ShadowCaster2D* caster, const float* world, const CasterSpriteInfo* sprite,
                       ViewCaster* out) {
    const float color[4] = {0, 0, Cutoff(caster), 1};
    if (caster->use_renderer_silhouette &&
        BuildSprite(app, sprite->sprite, world, color, sprite->flip_x, sprite->flip_y, &out->silhouette,
                    &out->silhouette_texture, nullptr, nullptr))
        out->has_silhouette = 1;
    if (caster->projection != 1) return;
    // A ground instance must not be mirrored vertically. An unflipped silhouette is reused as it
    // is; otherwise a ground instance is built with flip_y 0.
    if (out->has_silhouette && !sprite->flip_y) {
        out->ground = out->silhouette;
        out->ground_texture = out->silhouette_texture;
        out->has_ground = 1;
    } else if (BuildSprite(app, sprite->sprite, world, color, sprite->flip_x, 0, &out->ground, &out->ground_texture,
                           nullptr, nullptr)) {
        out->has_ground = 1;
    }
}

void CasterCommon(const ViewInfo* info, const ShadowCaster2D* caster, const CasterSpriteInfo* sprite,
                  uint32_t composite_key, float ground_bottom, ViewCaster* out) {
    out->casting_option = caster->casting_option;
    out->target_bits = CasterTargetBits(info, caster);
    int32_t layer = sprite ? LayerIndex(info, sprite->sorting_layer) : LayerIndex(info, 0);
    // Puts the layer in the high 32 bits and the order below it. Layer 2 with order 5 gives
    // 8589934597, so keys sort by layer, then order.
    out->layer_order_key = int64_t(layer) * (int64_t(1) << 32) + (sprite ? sprite->order_in_layer : 0);
    out->composite_key = composite_key;
    out->projection = caster->projection;
    out->height = caster->height;
    // Negative base offsets become 0, and fade is clamped into 0..1, with NaN giving 0.
    out->base_offset = caster->base_offset > 0 ? caster->base_offset : 0.0f;
    out->fade = caster->fade >= 0 ? (caster->fade <= 1 ? caster->fade : 1.0f) : 0.0f;
    out->ground_bottom = ground_bottom;
}

}  // namespace

// Bit i is set when the caster targets the view's i-th layer. Layers past the 32nd get no bit.
uint32_t CasterTargetBits(const ViewInfo* info, const ShadowCaster2D* caster) {
    uint32_t bits = 0;
    int32_t layers = std::min(info->layer_count, 32);
    for (int32_t i = 0; i < layers; i++)
        if (ShadowCaster2D_TargetsLayer(caster, uint32_t(info->layer_ids[i]))) bits |= 1u << i;
    return bits;
}

// Returns 1 when a record was appended and 0 when the caster adds nothing or growth fails. Returns
// -1 when the ground bottom lookup fails, or when the sprite shape is not available inside a job.
int BuildViewCaster(App* app, const Renderer* renderer, const ViewInfo* info, const ShadowCaster2D* caster,
                    const float* world, const CasterSpriteInfo* sprite, const ConvexPiece* given, int32_t given_count,
                    uint32_t composite_key, int in_job, const CasterTarget* target) {
    if (caster->casting_option == CASTER_IGNORED) return 0;
    const LightPrepState& s = renderer->lighting.prep;
    const int projected_sprite = caster->projection == 1 && sprite;
    float ground_bottom = 0;
    if (projected_sprite && SpriteGroundBottom(app, caster, sprite->sprite, in_job, &ground_bottom) < 0) return -1;
    // lx and ly are the world scales of the x and y axes. For projected sprites, a and b become
    // the sprite's world height and width, which CasterNeeded gets; other casters pass 0.
    const float lx = Len2(world[0], world[1]), ly = Len2(world[4], world[5]);
    float a = 0, b = 0;
    if (projected_sprite) {
        SpriteSize size = Sprite_Size(app, sprite->sprite);
        a = ly * size.height;
        b = lx * size.width;
    }

    // A standing sprite whose shadows all come from lights with height is
    // drawn from its silhouette alone.
    if (projected_sprite && caster->use_renderer_silhouette && s.reach_culling && s.all_height) {
        const float color[4] = {0, 0, Cutoff(caster), 1};
        SpriteInstance instance;
        int32_t texture = 0;
        float center[3], radius = 0;
        if (!BuildSprite(app, sprite->sprite, world, color, sprite->flip_x, sprite->flip_y, &instance, &texture,
                         center, &radius))
            return 0;
        // Such a record has no pieces: piece_count stays 0 from AppendCaster's zeroing, and
        // first_piece points at the current end.
        if (!CasterNeeded(renderer, info, center, radius, caster, a, b)) return 0;
        ViewCaster* out = AppendCaster(target);
        if (!out) return 0;
        out->first_piece = *target->piece_count;
        out->center[0] = center[0];
        out->center[1] = center[1];
        out->radius = radius;
        out->z = world[14];
        CasterCommon(info, caster, sprite, composite_key, ground_bottom, out);
        CasterSilhouettes(app, caster, world, sprite, out);
        return 1;
    }

    // The shape, in local space unless it came in world space.
    ConvexPiece own[CASTER_OWN_PIECES_MAX];
    const ConvexPiece* source = nullptr;
    int32_t n = 0;
    int local = 1;
    switch (caster->casting_source) {
    case CASTER_SOURCE_COLLIDERS:
        source = given;
        // Collider pieces are taken as already in world space, so they are neither transformed nor
        // reordered.
        n = given ? given_count : 0;
        local = 0;
        break;
    case CASTER_SOURCE_SPRITE_SHAPE: {
        if (!sprite) return 0;
        const ConvexPiece* pieces = nullptr;
        n = in_job ? SpriteShape_Peek(app, sprite->sprite, &pieces, nullptr)
                   : Sprite_GetPhysicsShape(app, sprite->sprite, &pieces);
        // A missing shape yields -1 inside a job and 0 outside.
        if (n < 0) return in_job ? -1 : 0;
        source = pieces;
        break;
    }
    case CASTER_SOURCE_OWN_POINTS: {
        float points[LIGHT2D_MAX_POINTS][2];
        int32_t count = Light2D_ClampCount(caster->point_count);
        if (count < 3) return 0;
        memcpy(points, caster->points, size_t(count) * sizeof points[0]);
        float area = 0;
        // The sum is twice the signed area. A negative value means clockwise, so the points are
        // reversed into counter-clockwise.
        for (int32_t i = 0; i < count; i++)
            area += points[i][0] * points[(i + 1) % count][1] - points[(i + 1) % count][0] * points[i][1];
        if (area < 0)
            for (int32_t i = 0, j = count - 1; i < j; i++, j--) std::swap(points[i], points[j]);
        // The points form one piece only when they fit in a piece and every corner turns left or
        // runs straight. Otherwise they are decomposed into at most CASTER_OWN_PIECES_MAX pieces.
        bool convex = count <= CONVEX_PIECE_MAX_POINTS;
        for (int32_t i = 0; i < count && convex; i++) {
            const float* o = points[i];
            const float* p = points[(i + 1) % count];
            const float* q = points[(i + 2) % count];
            convex = (p[0] - o[0]) * (q[1] - o[1]) - (p[1] - o[1]) * (q[0] - o[0]) >= 0;
        }
        if (convex) {
            memset(&own[0], 0, sizeof own[0]);
            own[0].count = count;
            memcpy(own[0].points, points, size_t(count) * sizeof points[0]);
            n = 1;
        } else {
            n = Polygon_ConvexDecompose(&points[0][0], count, own, CASTER_OWN_PIECES_MAX);
        }
        source = own;
        break;
    }
    default: return 0;
    }
    if (n <= 0 || !source) return 0;

    // Into world space, counter-clockwise whatever the mirroring.
    const int32_t base = *target->piece_count;
    // Pieces are written past the committed piece_count and committed only after CasterNeeded and
    // AppendCaster succeed. A rejected caster's pieces are simply overwritten by the next caster.
    if (!GrowPieces(target, int64_t(base) + n)) return 0;
    ConvexPiece* pieces = *target->pieces + base;
    const float fx = local && sprite && sprite->flip_x ? -1.0f : 1.0f;
    const float fy = local && sprite && sprite->flip_y ? -1.0f : 1.0f;
    const float det = world[0] * world[5] - world[1] * world[4];
    // Each mirror and a negative determinant flips the winding, and an odd number of flips
    // reverses the point order. For example, flip_x with a positive determinant reverses it.
    const bool reverse = local && fx * fy * (det < 0 ? -1.0f : 1.0f) < 0;
    int32_t written = 0;
    for (int32_t k = 0; k < n; k++) {
        const ConvexPiece& in = source[k];
        // Counts are clamped to a piece's size. Empty pieces are skipped, so written can end below
        // n.
        int32_t count = std::clamp(in.count, 0, int32_t(CONVEX_PIECE_MAX_POINTS));
        if (count == 0) continue;
        ConvexPiece& out = pieces[written++];
        memset(&out, 0, sizeof out);
        out.count = count;
        for (int32_t i = 0; i < count; i++) {
            const float* p = in.points[reverse ? count - 1 - i : i];
            if (local) {
                float x = p[0] * fx, y = p[1] * fy;
                // world is used as a column-major matrix: entries 0, 1 and 4, 5 are the x and y
                // axes, 12 and 13 the translation, and 14 gives z.
                out.points[i][0] = world[0] * x + world[4] * y + world[12];
                out.points[i][1] = world[1] * x + world[5] * y + world[13];
            } else {
                out.points[i][0] = p[0];
                out.points[i][1] = p[1];
            }
        }
    }
    if (caster->trim_edge > 0) written = TrimPieces(pieces, written, caster->trim_edge);
    if (written == 0) return 0;

    // These are the axis-aligned bounds of all points. The circle around their center with half
    // the diagonal as radius holds every point.
    float lo[2] = {pieces[0].points[0][0], pieces[0].points[0][1]}, hi[2] = {lo[0], lo[1]};
    for (int32_t k = 0; k < written; k++)
        for (int32_t i = 0; i < pieces[k].count; i++)
            for (int axis = 0; axis < 2; axis++) {
                lo[axis] = std::min(lo[axis], pieces[k].points[i][axis]);
                hi[axis] = std::max(hi[axis], pieces[k].points[i][axis]);
            }
    const float center[2] = {(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f};
    const float radius = 0.5f * Len2(hi[0] - lo[0], hi[1] - lo[1]);
    if (!CasterNeeded(renderer, info, center, radius, caster, a, b)) return 0;

    ViewCaster* out = AppendCaster(target);
    if (!out) return 0;
    out->first_piece = base;
    out->piece_count = written;
    *target->piece_count = base + written;
    out->center[0] = center[0];
    out->center[1] = center[1];
    out->radius = radius;
    out->z = world[14];
    CasterCommon(info, caster, sprite, composite_key, ground_bottom, out);
    if (sprite) CasterSilhouettes(app, caster, world, sprite, out);
    return 1;
}

void TileCasterAdd(void* user, const SpriteInstance* row, int32_t texture, uint32_t sprite, const float center[3],
                   float radius) {
    TileCasterData* d = static_cast<TileCasterData*>(user);
    const float qx = Len2(row->c0[0], row->c1[0]), qy = Len2(row->c0[1], row->c1[1]);
    // Passed as height, then width, in the same order as a and b in BuildViewCaster.
    if (!CasterNeeded(d->renderer, d->info, center, radius, d->caster, qy, qx)) return;
    ViewCaster* out = AppendCaster(d->target);
    if (!out) return;
    // Tile records carry no pieces, only their ground and, optionally, silhouette instances.
    out->first_piece = *d->target->piece_count;
    out->center[0] = center[0];
    out->center[1] = center[1];
    out->radius = radius;
    out->z = center[2];
    const ShadowCaster2D* caster = d->caster;
    out->casting_option = caster->casting_option;
    out->target_bits = d->target_bits;
    out->layer_order_key = d->layer_order_key;
    out->composite_key = d->composite_key;
    out->sorting_group = d->sorting_group;
    out->projection = 1;
    out->height = caster->height;
    out->base_offset = caster->base_offset > 0 ? caster->base_offset : 0.0f;
    out->fade = caster->fade >= 0 ? (caster->fade <= 1 ? caster->fade : 1.0f) : 0.0f;
    out->ground = *row;
    // The row's color is replaced by the silhouette color carrying the alpha cutoff.
    SetSilhouetteColor(&out->ground, d->alpha_cutoff);
    out->ground_texture = texture;
    out->has_ground = 1;
    if (caster->use_renderer_silhouette) {
        out->silhouette = out->ground;
        out->silhouette_texture = texture;
        out->has_silhouette = 1;
    }
    // Called with in_job 0, as tiles are added outside the job path.
    SpriteGroundBottom(d->app, caster, sprite, 0, &out->ground_bottom);
}
