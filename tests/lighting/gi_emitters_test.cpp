// Global-illumination emitters: the component's defaults, the render-list
// entry, and what a view with a global light gathers into its GI scene:
// occluders first, then emitters of the world, the frame list and the view's
// own lists, in batches of one program and texture.
#include "tests/lighting/lighting_fixture.h"

#include "render/lighting/gi_emitter.h"
#include "render/pipelines/pipeline_set.h"
#include "render/sprites/sprite_params.h"
#include "world/world_record.h"

namespace {

// Adds helpers on top of the lighting fixture that attach GI emitters and read back what a
// prepared view leaves in the renderer's lighting state.
class GIEmitters : public LightingTest {
protected:
    GIEmitter2D* AddEmitter(Entity e) {
        // The component comes back untyped from Component_Add, so it is cast to the emitter record
        // here.
        return static_cast<GIEmitter2D*>(Component_Add(&app, e, KST_TYPE_GI_EMITTER2D));
    }
    // Prepares a view of [-100, 100] and returns its GI batches.
    std::vector<GIDrawRow> Gather(RenderView view = OrthoView(100)) {
        // PrepareLights updates the world transforms first, so emitters placed by AddEntity are
        // seen at their positions.
        PrepareLights(&view);
        const LightingState& l = app.renderer->lighting;
        // Copies the batches gi_draws[0, gi_draw_count), so a test can keep them while it inspects
        // the instance array.
        return std::vector<GIDrawRow>(l.gi_draws, l.gi_draws + l.gi_draw_count);
    }
    // The batches slice this one instance array by first and count, with occluders included. In
    // the gather test, indices 0 and 1 are the caster's two triangles, so the circle is at 2.
    const SpriteInstance& Instance(int32_t i) { return app.renderer->lighting.gi_emitters[i]; }
};

TEST_F(GIEmitters, DefaultsFollowTheSpriteRenderer) {
    GIEmitter2D* plain = AddEmitter(AddEntity(0, 0));
    EXPECT_EQ(plain->shape, GI_EMITTER_CIRCLE);
    for (float c : plain->color) EXPECT_EQ(c, 1.0f);
    EXPECT_EQ(plain->intensity, 1.0f);
    EXPECT_EQ(plain->use_sprite_color, 1);
    EXPECT_FLOAT_EQ(plain->alpha_cutoff, 0.1f);
    EXPECT_EQ(plain->size[0], 1.0f);
    EXPECT_EQ(plain->size[1], 1.0f);
    EXPECT_EQ(plain->offset[0], 0.0f);
    // An emitter added to an entity that has a sprite renderer switches its default shape to the
    // sprite.
    EXPECT_EQ(AddEmitter(AddSprite(MakeSprite(texture_a), 0, 0))->shape, GI_EMITTER_SPRITE);
}

TEST_F(GIEmitters, ListEntriesCopyRecordMatrixAndSprite) {
    GIEmitter2D e{};
    e.intensity = 3.0f;
    const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1};
    RenderList* list = RenderList_Create();
    // Each of the next three calls lacks one of list, emitter or matrix, and none of them adds a
    // row.
    RenderList_AddGIEmitter2D(nullptr, &e, world, nullptr);
    RenderList_AddGIEmitter2D(list, nullptr, world, nullptr);
    RenderList_AddGIEmitter2D(list, &e, nullptr, nullptr);
    EXPECT_EQ(list->arrays[RENDER_LIST_GI_EMITTERS].count, 0);
    SpriteDrawParams sprite{};
    sprite.sprite = 42;
    sprite.flip_x = 1;
    // Without sprite parameters the row records has_sprite 0. With them, the next row copies the
    // whole parameter block, flip included.
    RenderList_AddGIEmitter2D(list, &e, world, nullptr);
    RenderList_AddGIEmitter2D(list, &e, world, &sprite);
    ASSERT_EQ(list->arrays[RENDER_LIST_GI_EMITTERS].count, 2);
    const GIEmitterRow* rows = RenderList_Rows<GIEmitterRow>(list, RENDER_LIST_GI_EMITTERS);
    EXPECT_EQ(rows[0].emitter.intensity, 3.0f);
    // Index 12 is the x translation of the column-major matrix, so 5 means the matrix was copied
    // as given.
    EXPECT_EQ(rows[0].world[12], 5.0f);
    EXPECT_EQ(rows[0].has_sprite, 0);
    EXPECT_EQ(rows[0].layer, 0);
    EXPECT_EQ(rows[1].has_sprite, 1);
    EXPECT_EQ(rows[1].sprite.sprite, 42u);
    EXPECT_EQ(rows[1].sprite.flip_x, 1);
    RenderList_Destroy(list);
}

TEST_F(GIEmitters, GlobalLightGathersOccludersThenEmittersInBatches) {
    AddBackdrop();
    AddLight(0, 0, LIGHT2D_GLOBAL);
    AddSquareCaster(-5, -5);  // one 4-point piece: two triangles
    Entity circle_entity = AddEntity(1, 2);
    GIEmitter2D* circle = AddEmitter(circle_entity);
    circle->size[0] = 2.0f;
    circle->size[1] = 9.0f;  // a circle uses size.x only
    circle->offset[0] = 0.5f;
    circle->color[1] = 0.5f;
    circle->intensity = 2.0f;
    for (float x : {10.0f, 20.0f}) {
        GIEmitter2D* rect = AddEmitter(AddEntity(x, 0));
        // Shape 2 puts both rectangles in the GI_EMIT batch, together with the partly negative
        // emitter at x 40.
        rect->shape = 2;
        rect->size[0] = 4.0f;
        rect->size[1] = 2.0f;
    }
    AddEmitter(AddEntity(30, 0))->intensity = -1.0f;  // emits nothing
    GIEmitter2D* partly = AddEmitter(AddEntity(40, 0));
    partly->shape = 2;
    partly->color[0] = -1.0f;  // still emits green and blue
    Entity hidden = AddEntity(50, 0);
    AddEmitter(hidden);
    // Layer 3 is the one the view excludes, so this emitter is culled.
    Entity_SetLayer(&app, hidden, 3);
    Entity sprite_entity = AddSprite(MakeSprite(texture_b), 60, 0);
    RendererOf(sprite_entity)->color[2] = 0.25f;
    GIEmitter2D* sprite = AddEmitter(sprite_entity);
    // A cutoff of 5 is out of range. The instance check below shows it stored as 0.999.
    sprite->alpha_cutoff = 5.0f;
    GIEmitter2D listed{};
    listed.shape = GI_EMITTER_CIRCLE;
    listed.color[0] = listed.color[1] = listed.color[2] = 1.0f;
    listed.intensity = 1.0f;
    listed.size[0] = 1.0f;
    const float at70[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 70, 0, 0, 1};
    RenderList_AddGIEmitter2D(app.renderer->frame_list, &listed, at70, nullptr);
    RenderList* own = RenderList_Create();
    // Rows added after the mark are the ones that SetLayerSince moves to layer 3.
    RenderListMark mark = RenderList_Mark(own);
    RenderList_AddGIEmitter2D(own, &listed, at70, nullptr);
    RenderList_SetLayerSince(own, mark, 3);  // skipped with the layer
    RenderList_AddGIEmitter2D(own, &listed, at70, nullptr);
    RenderView view = OrthoView(100);
    view.extra_lists = &own;
    view.extra_list_count = 1;
    // Bit 3 excludes layer 3, which drops the hidden entity and the first row of the view's own
    // list.
    view.excluded_layers = 1u << 3;

    std::vector<GIDrawRow> draws = Gather(view);
    struct Want {
        int32_t program, count;
    } want[] = {{-1, 2}, {GI_CIRCLE, 1}, {GI_EMIT, 3}, {GI_EMIT_TEXTURE, 1}, {GI_CIRCLE, 2}};
    ASSERT_EQ(draws.size(), std::size(want));
    int32_t first = 0;
    for (size_t i = 0; i < draws.size(); i++) {
        EXPECT_EQ(draws[i].program, want[i].program) << i;
        EXPECT_EQ(draws[i].count, want[i].count) << i;
        // The batches tile the instance array with no gaps: each first is the sum of earlier
        // counts, 0, 2, 3, 6, 7.
        EXPECT_EQ(draws[i].first, first) << i;
        first += draws[i].count;
    }
    // Only the sprite batch binds a texture, texture_b. The plain GI_EMIT batch carries 0.
    EXPECT_EQ(draws[3].texture, int32_t(texture_b));
    EXPECT_EQ(draws[2].texture, 0);

    // The circle: a 2 x 2 quad centred on (1 + 0.5, 2), colour x intensity,
    // alpha -1 so no texel is cut away.
    const SpriteInstance& c = Instance(2);
    // Both sides are 2 because a circle takes size.x for width and height.
    EXPECT_FLOAT_EQ(c.c0[0], 2.0f);
    EXPECT_FLOAT_EQ(c.c1[1], 2.0f);
    // c0[3] and c1[3] hold the lower-left corner: 1.5 - 1 = 0.5 and 2 - 1 = 1.
    EXPECT_FLOAT_EQ(c.c0[3], 0.5f);
    EXPECT_FLOAT_EQ(c.c1[3], 1.0f);
    // Colour (1, 0.5, 1) times intensity 2 gives (2, 1, 2).
    const float circle_color[4] = {2.0f, 1.0f, 2.0f, -1.0f};
    for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(c.color[k], circle_color[k]) << k;
    // The rectangle keeps width and height.
    EXPECT_FLOAT_EQ(Instance(3).c0[0], 4.0f);
    EXPECT_FLOAT_EQ(Instance(3).c1[1], 2.0f);
    // A negative channel is passed through to the instance unchanged.
    EXPECT_FLOAT_EQ(Instance(5).color[0], -1.0f);
    // The sprite: tinted by its renderer, the cutoff clamped below 1.
    const SpriteInstance& s = Instance(6);
    EXPECT_FLOAT_EQ(s.color[2], 0.25f);
    EXPECT_FLOAT_EQ(s.color[3], 0.999f);
    // The frame-list emitter at x 70 with size 1 has its left edge at 70 - 0.5.
    EXPECT_FLOAT_EQ(Instance(7).c0[3], 69.5f);
    RenderList_Destroy(own);
    // The frame list belongs to the renderer, so the entry added above is removed here.
    RenderList_Clear(app.renderer->frame_list);
}

TEST_F(GIEmitters, SpriteEmitterWithoutSpriteColourUsesThePlainProgram) {
    AddBackdrop();
    AddLight(0, 0, LIGHT2D_GLOBAL);
    Entity e = AddSprite(MakeSprite(texture_b), 0, 0);
    RendererOf(e)->color[0] = 0.0f;
    GIEmitter2D* sprite = AddEmitter(e);
    // With the sprite colour off, the emitter uses the plain white default instead of the
    // renderer's colour, which has red set to 0.
    sprite->use_sprite_color = 0;
    // Sprite id 0 gives the renderer no sprite, so this emitter adds no batch.
    AddEmitter(AddSprite(0, 5, 0));  // no sprite: nothing
    std::vector<GIDrawRow> draws = Gather();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].program, GI_EMIT);
    EXPECT_EQ(Instance(0).color[0], 1.0f) << "the renderer's colour is not used";
}

}  // namespace
