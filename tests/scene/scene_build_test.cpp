// Building templates into the world: hierarchy, references, field kinds,
// staged builds and loading a scene file without the scene manager.

#include <cmath>
#include <cstring>
#include <string>

#include <SDL.h>

#include "physics2d/colliders/colliders.h"
#include "physics2d/effectors/effectors.h"
#include "scene_fixture.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "world/scene/scene_build.h"
#include "world/scene/scene_template.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

// Parses scene text into a template. The message buffer starts empty, so a successful parse hands
// the caller an empty error string, and a failure shows up as a null return.
SceneTemplate* ParseScene(App* app, const std::string& text, std::string* error = nullptr) {
    char message[256] = "";
    SceneTemplate* scene =
        SceneTemplate_Parse(app, SceneTemplate_CopyText(text.data(), text.size()), SCENE_TEMPLATE_SCENE, message,
                            sizeof message);
    if (error) *error = message;
    return scene;
}

// Produces the text form the parser reads after the kind word "minmax_curve", so the sample can
// embed a curve without spelling out its syntax.
std::string CurveText(const MinMaxCurve& curve) {
    char text[2048];
    MinMaxCurve_ToText(&curve, text, sizeof text);
    return text;
}

// Does the same for gradients, using a larger buffer for the longer gradient text.
std::string GradientText(const MinMaxGradient& gradient) {
    char text[4096];
    MinMaxGradient_ToText(&gradient, text, sizeof text);
    return text;
}

// Object 1 is a root carrying every field kind, object 2 is its inactive child, and object 3 names
// parent 77, which no object in the file has. Some lines are malformed on purpose: a float3
// containing "bad", an int line with a different kind word, an unknown field name and an unknown
// component type. They show what the builder skips.
std::string SampleScene() {
    MinMaxCurve curve = MinMaxCurve_Constant(2.5f);
    // Setting two-constant mode with min -1 gives the round trip a non-default mode and min value
    // to check.
    curve.mode = MINMAX_CURVE_TWO_CONSTANTS;
    curve.min = -1.0f;
    MinMaxGradient gradient = MinMaxGradient_Color(0.25f, 0.5f, 0.75f, 1.0f);
    return "KST_SCENE 3\n"
           "object 1 0\n"
           "name \"Kok\"\ntag Oyuncu\nlayer 4\nposition 1 2 3\nrotation 0 0 45\nscale 2 2 2\n"
           "component Everything 1\n"
           "field float float 1.5\n"
           "field float2 float2 1 2\n"
           "field float3 float3 1 bad 3\n"
           "field float4 float4 1 2 3 4\n"
           "field int int -7\n"
           "field int float 9\n"
           "field uint uint 4294967295\n"
           "field bool bool 5\n"
           "field entity entity ref 2\n"
           "field color color 0.1 0.2 0.3 0.4\n"
           "field sorting_layer sorting_layer 3\n"
           "field text text \"merhaba \\\"dunya\\\"\"\n"
           "field event event 3 ref 2 OnClick float 0.5 none Other string \"abc\" ref 1 Third\n"
           "field entity_list entity_list 3 ref 1 x ref 2\n"
           "field curve minmax_curve " + CurveText(curve) + "\n"
           "field gradient minmax_gradient " + GradientText(gradient) + "\n"
           "field nosuch int 5\n"
           "end_component\n"
           "end\n"
           "object 2 1\n"
           "name \"Cocuk\"\nactive 0\nposition 0 1 0\n"
           "component Everything 0\n"
           "field text text\n"
           "field entity entity ref 99\n"
           "field float3 float3 4 5 6\n"
           "end_component\n"
           "end\n"
           "object 3 77\n"
           "name \"Yetim\"\n"
           "component NoSuchType 1\nfield a int 1\nend_component\n"
           "component Transform 1\nend_component\n"
           "end\n";
}

TEST_F(SceneTest, SampleSceneBuildsHierarchyReferencesAndFields) {
    std::string error;
    SceneTemplate* scene = ParseScene(&app, SampleScene(), &error);
    ASSERT_NE(scene, nullptr) << error;
    // With no parent and no position or rotation override, the build returns the entity made for
    // the first object in the file, which is Kok.
    Entity root = SceneTemplate_Build(&app, scene, 0, nullptr, nullptr);
    SceneTemplate_Free(scene);

    Entity kok = Find("Kok"), cocuk = Find("Cocuk"), yetim = Find("Yetim");
    ASSERT_NE(kok, 0u);
    EXPECT_EQ(root, kok);
    EXPECT_EQ(Transform_GetParent(&app, cocuk), kok);
    EXPECT_EQ(Transform_GetParent(&app, yetim), 0u);  // parent id names no object
    EXPECT_TRUE(Entity_IsActive(&app, kok));
    EXPECT_FALSE(Entity_IsActiveSelf(&app, cocuk));
    EXPECT_EQ(Entity_GetLayer(&app, kok), 4u);
    EXPECT_STREQ(Entity_GetTag(&app, kok), "Oyuncu");
    const Transform* t = static_cast<const Transform*>(Component_Get(&app, kok, KST_TYPE_TRANSFORM));
    ASSERT_NE(t, nullptr);
    EXPECT_FLOAT_EQ(t->position[1], 2.0f);
    EXPECT_FLOAT_EQ(t->rotation[2], 45.0f);
    EXPECT_FLOAT_EQ(t->scale[0], 2.0f);
    EXPECT_EQ(Component_Count(&app, everything), 2);  // unknown and shortcut type names build nothing

    const Everything* e = static_cast<const Everything*>(Component_Get(&app, kok, everything));
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(Component_IsEnabled(&app, kok, everything));
    EXPECT_FLOAT_EQ(e->f, 1.5f);
    EXPECT_FLOAT_EQ(e->f2[1], 2.0f);
    EXPECT_FLOAT_EQ(e->f3[1], -3.0f);  // a malformed value keeps the default
    EXPECT_FLOAT_EQ(e->f4[3], 4.0f);
    EXPECT_EQ(e->i, -7);               // "int float 9": kind word differs, ignored
    // The largest uint32 value survives parsing unchanged.
    EXPECT_EQ(e->u, 4294967295u);
    // "bool 5" is stored as 1.
    EXPECT_EQ(e->b, 1);
    // "ref 2" is a file object id, so it resolves to the entity built for object 2 (Cocuk), not to
    // entity number 2.
    EXPECT_EQ(e->e, cocuk);
    EXPECT_FLOAT_EQ(e->color[2], 0.3f);
    EXPECT_EQ(e->sorting_layer, 3);
    EXPECT_STREQ(e->text, "merhaba \"dunya\"");
    ASSERT_EQ(e->event.count, 2);  // the third binding lacks its mode word
    // In binding 0, "ref 2 OnClick float 0.5" gives target Cocuk, callback OnClick and a float
    // argument. In binding 1, "none Other string \"abc\"" gives target 0 and stores the string as
    // text mode.
    EXPECT_EQ(e->event.bindings[0].target, cocuk);
    EXPECT_STREQ(e->event.bindings[0].callback, "OnClick");
    EXPECT_EQ(e->event.bindings[0].mode, EVENT_ARG_FLOAT);
    EXPECT_FLOAT_EQ(e->event.bindings[0].float_value, 0.5f);
    EXPECT_EQ(e->event.bindings[1].target, 0u);
    EXPECT_EQ(e->event.bindings[1].mode, EVENT_ARG_TEXT);
    EXPECT_STREQ(e->event.bindings[1].text_value, "abc");
    // "3 ref 1 x ref 2" declares three entries, and "x" stands as an empty slot between the two
    // references.
    int32_t length = 0;
    const Entity* list = EntityList_Get(&app, e->entity_list, &length);
    ASSERT_EQ(length, 3);
    EXPECT_EQ(list[0], kok);
    EXPECT_EQ(list[1], 0u);
    EXPECT_EQ(list[2], cocuk);
    EXPECT_EQ(e->curve.mode, MINMAX_CURVE_TWO_CONSTANTS);
    EXPECT_FLOAT_EQ(e->curve.min, -1.0f);
    EXPECT_FLOAT_EQ(e->gradient.max_color[2], 0.75f);

    const Everything* c = static_cast<const Everything*>(Component_Get(&app, cocuk, everything));
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(Component_IsEnabled(&app, cocuk, everything));
    EXPECT_STREQ(c->text, "");  // a text field without a value becomes empty
    EXPECT_EQ(c->e, 0u);        // an id not in the file
    // The child's own float3 line "4 5 6" is well formed, so all three values are applied.
    EXPECT_FLOAT_EQ(c->f3[2], 6.0f);
}

// A list holds the entries its text gives: a count claiming a million
// entries over one reference makes a list of one, not a million.
TEST_F(SceneTest, EntityListsHoldOnlyTheEntriesTheirTextGives) {
    // Traced through the cases, the list length is the smaller of the declared count and the
    // entries actually given, and "x" or "y" counts as an empty entry. For example, "1000000 x ref
    // 1 y" gives 0, the root, 0, so the length is 3 and the first entry is empty. A bare "4"
    // yields an allocated but empty list. Counts of 0 or 1000001 create no list.
    struct Case {
        const char* value;
        int32_t length;  // -1: no list
        // Set to 1 when the first entry should be the built root and 0 when it should be empty.
        int32_t first_is_self;
    } cases[] = {
        {"3 ref 1 x ref 1", 3, 1},
        {"2 ref 1 x ref 1", 2, 1},
        {"1000000 ref 1", 1, 1},
        {"1000000 x ref 1 y", 3, 0},
        {"4", 0, 0},
        {"1000001 ref 1", -1, 0},
        {"0 ref 1", -1, 0},
    };
    for (const Case& c : cases) {
        // Each case is a one-object scene whose id is 1, so "ref 1" points back at its own root.
        std::string text = std::string("KST_SCENE 3\nobject 1 0\nname \"L\"\ncomponent Everything 1\n") +
                           "field entity_list entity_list " + c.value + "\nend_component\nend\n";
        SceneTemplate* scene = ParseScene(&app, text);
        ASSERT_NE(scene, nullptr) << c.value;
        Entity root = SceneTemplate_Build(&app, scene, 0, nullptr, nullptr);
        SceneTemplate_Free(scene);
        const Everything* e = static_cast<const Everything*>(Component_Get(&app, root, everything));
        ASSERT_NE(e, nullptr) << c.value;
        // A handle of 0 means the builder created no list.
        if (c.length < 0) {
            EXPECT_EQ(e->entity_list, 0) << c.value;
        } else {
            EXPECT_NE(e->entity_list, 0) << c.value;
            int32_t length = -1;
            const Entity* list = EntityList_Get(&app, e->entity_list, &length);
            EXPECT_EQ(length, c.length) << c.value;
            if (c.length > 0 && list) {
                EXPECT_EQ(list[0], c.first_is_self ? root : 0u) << c.value;
            }
        }
        // Destroying the root after each case removes its entity and, through EverythingOnRemove,
        // its list, so later cases start from a clean world.
        Entity_Destroy(&app, root);
    }
}

TEST_F(SceneTest, EachBuildOfATemplateGetsItsOwnEntitiesAndReferences) {
    SceneTemplate* scene = ParseScene(&app, SampleScene());
    ASSERT_NE(scene, nullptr);
    Entity holder = Entity_Create(&app);
    float position[3] = {10, 20, 30};
    float rotation[3] = {0, 0, 90};
    // The first build goes under holder with position and rotation overrides, and the second build
    // uses the template as written.
    Entity first = SceneTemplate_Build(&app, scene, holder, position, rotation);
    Entity second = SceneTemplate_Build(&app, scene, 0, nullptr, nullptr);
    SceneTemplate_Free(scene);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(Transform_GetParent(&app, first), holder);
    const Transform* t = static_cast<const Transform*>(Component_Get(&app, first, KST_TYPE_TRANSFORM));
    // Position and rotation are replaced by the overrides, while scale keeps the template's 2.
    EXPECT_FLOAT_EQ(t->position[0], 10.0f);
    EXPECT_FLOAT_EQ(t->rotation[2], 90.0f);
    EXPECT_FLOAT_EQ(t->scale[0], 2.0f);
    // The orphan hangs under the build's root parent.
    Entity orphan = Transform_NextSibling(&app, first);
    ASSERT_NE(orphan, 0u);
    EXPECT_STREQ(Entity_GetName(&app, orphan), "Yetim");
    const Everything* a = static_cast<const Everything*>(Component_Get(&app, first, everything));
    const Everything* b = static_cast<const Everything*>(Component_Get(&app, second, everything));
    // File references resolve per build, so each copy's entity field points at its own child and
    // never at the other copy's.
    EXPECT_EQ(a->e, Transform_FirstChild(&app, first));
    EXPECT_EQ(b->e, Transform_FirstChild(&app, second));
    // Each build allocates its own entity list rather than sharing one handle.
    EXPECT_NE(a->entity_list, b->entity_list);
}

TEST_F(SceneTest, StagedBuildReportsProgressAndKeepsEntitiesInactiveUntilActivation) {
    std::string text = "KST_SCENE 3\n";
    // This makes ten objects: o1 is the root and o2 to o10 are its children.
    for (int i = 1; i <= 10; i++)
        text += "object " + std::to_string(i) + " " + std::to_string(i > 1 ? 1 : 0) + "\nname \"o" +
                std::to_string(i) + "\"\nend\n";
    SceneTemplate* scene = ParseScene(&app, text);
    ASSERT_NE(scene, nullptr);
    SceneBuild* build = SceneBuild_Begin(&app, scene, 0, nullptr, nullptr);
    ASSERT_NE(build, nullptr);
    EXPECT_FLOAT_EQ(SceneBuild_Progress(build), 0.0f);
    // After budgets of 10, 10, 5 and then 1, progress reads 0.1, 0.2, 0.6 and 0.68. It does not
    // grow in proportion to the budget, so these figures pin the builder's own step accounting.
    EXPECT_EQ(SceneBuild_Step(&app, build, 10), 0);
    EXPECT_FLOAT_EQ(SceneBuild_Progress(build), 0.1f);
    // Entities already exist while the build is under way, but they stay inactive until
    // activation.
    EXPECT_FALSE(Entity_IsActive(&app, Find("o1")));
    EXPECT_EQ(SceneBuild_Step(&app, build, 10), 0);
    EXPECT_FLOAT_EQ(SceneBuild_Progress(build), 0.2f);
    EXPECT_EQ(SceneBuild_Step(&app, build, 5), 0);
    EXPECT_FLOAT_EQ(SceneBuild_Progress(build), 0.6f);
    EXPECT_EQ(SceneBuild_Step(&app, build, 0), 0);  // a budget below 1 counts as 1
    EXPECT_FLOAT_EQ(SceneBuild_Progress(build), 0.68f);
    EXPECT_FALSE(Entity_IsActive(&app, Find("o7")));
    // Activate returns the entity for the first object and makes the whole built hierarchy active.
    Entity first = SceneBuild_Activate(&app, build);
    EXPECT_EQ(first, Find("o1"));
    EXPECT_TRUE(Entity_IsActive(&app, Find("o10")));
    EXPECT_EQ(Transform_GetParent(&app, Find("o10")), first);

    // This second build of the same template is still open. One step with budget 15 creates all
    // ten of its entities, so the count goes from 10 to 20, and Abort removes only those ten.
    SceneBuild* aborted = SceneBuild_Begin(&app, scene, 0, nullptr, nullptr);
    SceneBuild_Step(&app, aborted, 15);
    EXPECT_EQ(Entity_Count(&app), 20);
    SceneBuild_Abort(&app, aborted);
    EXPECT_EQ(Entity_Count(&app), 10);
    // A null build reads as finished: Step returns 1 and progress is 1.0.
    EXPECT_EQ(SceneBuild_Step(&app, nullptr, 1), 1);
    EXPECT_FLOAT_EQ(SceneBuild_Progress(nullptr), 1.0f);
    SceneTemplate_Free(scene);
}

// The pointer is null outside the capture window, so SDL log lines written at other times are
// dropped.
std::vector<std::string>* g_sdl_log = nullptr;
// Records only the message text and ignores the category and priority.
void CaptureSdlLog(void*, int, SDL_LogPriority, const char* message) {
    if (g_sdl_log) g_sdl_log->push_back(message);
}

TEST_F(SceneTest, LegacyColliderLayerAndOneWay) {
    std::vector<std::string> sdl_log;
    g_sdl_log = &sdl_log;
    SDL_LogOutputFunction previous = nullptr;
    void* previous_user = nullptr;
    // The previous SDL output function is saved so it can be restored right after the build,
    // before the assertions read the captured lines.
    SDL_LogGetOutputFunction(&previous, &previous_user);
    SDL_LogSetOutputFunction(CaptureSdlLog, nullptr);
    // Kutu has no layer line and two box colliders on layers 5 and 6, and the first collider sets
    // one_way. Katmanli has its own layer 2 and a circle collider on layer 7.
    SceneTemplate* scene = ParseScene(&app,
                                      "KST_SCENE 3\n"
                                      "object 1 0\nname \"Kutu\"\n"
                                      "component BoxCollider2D 1\nfield layer uint 5\nfield one_way bool 1\nend_component\n"
                                      "component BoxCollider2D 1\nfield layer uint 6\nend_component\n"
                                      "end\n"
                                      "object 2 0\nname \"Katmanli\"\nlayer 2\n"
                                      "component CircleCollider2D 1\nfield layer uint 7\nend_component\n"
                                      "end\n");
    ASSERT_NE(scene, nullptr);
    SceneTemplate_Build(&app, scene, 0, nullptr, nullptr);
    SceneTemplate_Free(scene);
    SDL_LogSetOutputFunction(previous, previous_user);
    g_sdl_log = nullptr;
    Entity box = Find("Kutu");
    // The object takes the first collider's layer, which is 5.
    EXPECT_EQ(Entity_GetLayer(&app, box), 5u);
    // Both colliders are still built even though their layers disagreed.
    EXPECT_EQ(Component_CountOn(&app, box, KST_TYPE_BOX_COLLIDER2D), 2);
    // "one_way 1" on a collider adds a PlatformEffector2D to the same object.
    const PlatformEffector2D* platform =
        static_cast<const PlatformEffector2D*>(Component_Get(&app, box, KST_TYPE_PLATFORM_EFFECTOR2D));
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(platform->use_one_way, 1);  // the effector's own defaults
    EXPECT_EQ(platform->surface_arc, 180.0f);
    EXPECT_EQ(platform->collider_mask, 0xFFFFFFFFu);
    // The first box collider is marked as used by that effector.
    EXPECT_EQ(static_cast<const BoxCollider2D*>(Component_Get(&app, box, KST_TYPE_BOX_COLLIDER2D))->used_by_effector, 1);
    EXPECT_EQ(Entity_GetLayer(&app, Find("Katmanli")), 2u);  // an object's own layer wins
    // Exactly one line is logged, for Kutu's conflicting collider layers. Katmanli's differing
    // collider layer logs nothing.
    ASSERT_EQ(sdl_log.size(), 1u);
    EXPECT_EQ(sdl_log[0], "[KST_Scene] 'Kutu': collider'lar farkli katmanlardaydi; objenin katmani 5 (ilk collider'inki) oldu");
}

TEST_F(SceneTest, SceneLoadReadsAFileWithoutTheManager) {
    std::string path = Write("a.kstscene", SampleScene());
    char error[256];
    // The return value matches the number of objects in the file, which is 3 here, and the error
    // string is empty on success.
    EXPECT_EQ(Scene_Load(&app, path.c_str(), error, sizeof error), 3);
    EXPECT_STREQ(error, "");
    EXPECT_NE(Find("Cocuk"), 0u);
    // Scene_Load publishes none of the scene events that the manager sends.
    EXPECT_TRUE(events.empty());

    std::string missing = folder + "/yok.kstscene";
    // A missing file returns -1 with a message that ends in its path.
    EXPECT_EQ(Scene_Load(&app, missing.c_str(), error, sizeof error), -1);
    EXPECT_EQ(std::string(error), "dosya acilamadi: " + missing);
    // A file that ends inside an object fails with -1 and a parse message.
    std::string broken = Write("b.kstscene", "KST_SCENE 3\nobject 1 0\n");
    EXPECT_EQ(Scene_Load(&app, broken.c_str(), error, sizeof error), -1);
    EXPECT_STREQ(error, "satir 3: dosya beklenmedik yerde bitti");
    // A null app is refused with -1 before any file is read.
    EXPECT_EQ(Scene_Load(nullptr, path.c_str(), error, sizeof error), -1);
    EXPECT_STREQ(error, "dunya yok");
}

}  // namespace
