// Reading and writing scene and prefab text.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/file/file.h"
#include "tests/common/allocation_failures.h"
#include "world/scene/scene_template.h"

namespace {

// Owns the parsed template: the destructor hands it to SceneTemplate_Free, so an ASSERT that
// leaves a test early still releases it, and error keeps the parser's message for failure output.
struct Parsed {
    SceneTemplate* scene = nullptr;
    std::string error;
    ~Parsed() { SceneTemplate_Free(scene); }
};

// The error buffer is pre-filled with "not cleared" so a test can see whether the parser wrote to
// it; the first test expects "" after a successful parse. ParseText receives a buffer made by
// SceneTemplate_CopyText rather than text.data(), and the round-trip test likewise passes the
// writer's buffer and does not free it afterwards. Kind defaults to a scene.
void Parse(Parsed* out, const std::string& text, int kind = SCENE_TEMPLATE_SCENE) {
    char error[256];
    strcpy(error, "not cleared");
    out->scene = SceneTemplate_ParseText(SceneTemplate_CopyText(text.data(), text.size()), kind, error, sizeof error);
    out->error = error;
}

// The text the writer gives for a template, "(null)" for none.
std::string Written(const SceneTemplate* scene) {
    // The writer reports the text length through this out-parameter, and the string is built from
    // it rather than from a terminator.
    size_t length = 0;
    char* text = SceneTemplate_WriteText(scene, SCENE_TEMPLATE_SCENE, &length);
    std::string out = text ? std::string(text, length) : "(null)";
    // Called even when the writer returned null, as the memory test below also does.
    KST_FreeFile(text);
    return out;
}

// A body with no header line, so the same objects can be read under more than one scene version.
// Object 2 names object 1 as its parent and has no property lines, so it shows every default.
const char* kBody =
    "object 1 0\n"
    "name \"Kok\"\n"
    "tag Player\n"
    "layer 5\n"
    "active 0\n"
    "position 1 2 3\n"
    "rotation 0 0 90\n"
    "scale 2 2 1\n"
    "component Probe 1\n"
    "field value int 7\n"
    "end_component\n"
    "end\n"
    "object 2 1\n"
    "end\n";

// Version 2 with a plain newline and version 3 with a CRLF header must both read the body; version
// 3 is then checked field by field.
TEST(SceneText, BothSceneVersionsReadTheSameBody) {
    Parsed v2, v3;
    Parse(&v2, std::string("KST_SCENE 2\n") + kBody);
    Parse(&v3, std::string("KST_SCENE 3\r\n") + kBody);
    ASSERT_NE(v2.scene, nullptr) << v2.error;
    ASSERT_NE(v3.scene, nullptr) << v3.error;
    EXPECT_EQ(v2.error, "");
    ASSERT_EQ(SceneTemplate_ObjectCount(v2.scene), 2);
    const SceneTemplateObject& o = v3.scene->objects[0];
    EXPECT_STREQ(o.name, "Kok");
    EXPECT_STREQ(o.tag, "Player");
    EXPECT_EQ(o.layer, 5);
    EXPECT_EQ(o.active, 0);
    EXPECT_FLOAT_EQ(o.position[2], 3.0f);
    EXPECT_FLOAT_EQ(o.rotation[2], 90.0f);
    EXPECT_FLOAT_EQ(o.scale[0], 2.0f);
    ASSERT_EQ(o.component_count, 1);
    EXPECT_STREQ(v3.scene->components[0].type_name, "Probe");
    ASSERT_EQ(v3.scene->components[0].field_count, 1);
    EXPECT_STREQ(v3.scene->fields[0].name, "value");
    // A field's value is everything after its name, type word included, so "field value int 7"
    // stores "int 7".
    EXPECT_STREQ(v3.scene->fields[0].value, "int 7");
    const SceneTemplateObject& child = v3.scene->objects[1];
    EXPECT_EQ(child.parent_id, 1u);
    // An object without a name line keeps name null, not an empty string; active defaults to 1 and
    // scale to 1.
    EXPECT_EQ(child.name, nullptr);
    EXPECT_EQ(child.active, 1);
    EXPECT_FLOAT_EQ(child.scale[1], 1.0f);
    // FindObject maps an object id to its index in objects: id 2 is the second object, index 1,
    // and an id no object has gives -1.
    EXPECT_EQ(SceneTemplate_FindObject(v3.scene, 2), 1);
    EXPECT_EQ(SceneTemplate_FindObject(v3.scene, 3), -1);
}

TEST(SceneText, EmptyBodiesAndNullText) {
    Parsed scene, prefab;
    Parse(&scene, "KST_SCENE 3\n");
    ASSERT_NE(scene.scene, nullptr);
    EXPECT_EQ(SceneTemplate_ObjectCount(scene.scene), 0);
    Parse(&prefab, "KST_PREFAB 1\n", SCENE_TEMPLATE_PREFAB);
    EXPECT_EQ(prefab.scene, nullptr);
    EXPECT_EQ(prefab.error, "satir 2: prefab bos");

    SceneTemplate* empty = SceneTemplate_ParseText(nullptr, SCENE_TEMPLATE_SCENE, nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SceneTemplate_ObjectCount(empty), 0);
    SceneTemplate_Free(empty);
    EXPECT_EQ(SceneTemplate_ParseText(nullptr, SCENE_TEMPLATE_PREFAB, nullptr, 0), nullptr);
}

// One input that must be refused: the text, the kind it is parsed as, and the exact message
// expected.
struct Refusal {
    const char* text;
    int kind;
    const char* error;
};

TEST(SceneText, RefusedFilesReportLineAndMessage) {
    const Refusal cases[] = {
        {"KST_SCENE 1\n", SCENE_TEMPLATE_SCENE, "satir 1: Vesk sahnesi degil veya surum desteklenmiyor"},
        {"KST_SCENE 4\n", SCENE_TEMPLATE_SCENE, "satir 1: Vesk sahnesi degil veya surum desteklenmiyor"},
        {"KST_PREFAB 1\n", SCENE_TEMPLATE_SCENE, "satir 1: Vesk sahnesi degil veya surum desteklenmiyor"},
        {"KST_PREFAB 2\nobject 1 0\nend\n", SCENE_TEMPLATE_PREFAB,
         "satir 1: Vesk prefab'i degil veya surum desteklenmiyor"},
        {"KST_SCENE 3\nobject 1 0\n", SCENE_TEMPLATE_SCENE, "satir 3: dosya beklenmedik yerde bitti"},
        {"KST_SCENE 3\nobject 1 0\ncomponent X 1\nfield a int 1", SCENE_TEMPLATE_SCENE,
         "satir 4: dosya beklenmedik yerde bitti"},
        {"KST_SCENE 3\nobject 0 0\nend\n", SCENE_TEMPLATE_SCENE, "satir 2: bozuk obje basligi"},
        {"KST_SCENE 3\nobject 1 -1\nend\n", SCENE_TEMPLATE_SCENE, "satir 2: bozuk obje basligi"},
        {"KST_SCENE 3\nobject 4294967296 0\nend\n", SCENE_TEMPLATE_SCENE, "satir 2: bozuk obje basligi"},
        {"KST_SCENE 3\nobject 7 0\nend\nobject 7 0\nend\n", SCENE_TEMPLATE_SCENE,
         "satir 6: ayni obje numarasi iki kez var"},
        {"KST_SCENE 3\nobject 1 0\nobject 2 0\n", SCENE_TEMPLATE_SCENE, "satir 3: 'end' eksik"},
        {"KST_SCENE 3\nname x\n", SCENE_TEMPLATE_SCENE, "satir 2: obje disinda ozellik"},
        {"KST_SCENE 3\nobject 1 0\nlayer 32\nend\n", SCENE_TEMPLATE_SCENE, "satir 3: bozuk layer"},
        {"KST_SCENE 3\nobject 1 0\ntag\nend\n", SCENE_TEMPLATE_SCENE, "satir 3: bozuk tag"},
        {"KST_SCENE 3\nobject 1 0\nactive yes\nend\n", SCENE_TEMPLATE_SCENE, "satir 3: bozuk active"},
        {"KST_SCENE 3\nobject 1 0\nposition 1 inf 0\nend\n", SCENE_TEMPLATE_SCENE, "satir 3: bozuk position"},
        {"KST_SCENE 3\nobject 1 0\nrotation nan 0 0\nend\n", SCENE_TEMPLATE_SCENE, "satir 3: bozuk rotation"},
        {"KST_SCENE 3\nobject 1 0\nscale 1 1\nend\n", SCENE_TEMPLATE_SCENE, "satir 3: bozuk scale"},
        {"KST_SCENE 3\nobject 1 0\nposition 1e39 0 0\nend\n", SCENE_TEMPLATE_SCENE, "satir 3: bozuk position"},
        {"KST_SCENE 3\nobject 1 0\ncomponent\nend\n", SCENE_TEMPLATE_SCENE, "satir 3: bozuk component"},
        {"KST_SCENE 3\nobject 1 0\ncomponent X 1\nname y\n", SCENE_TEMPLATE_SCENE, "satir 4: 'end_component' eksik"},
        {"KST_SCENE 3\nobject 1 0\nfield a int 1\n", SCENE_TEMPLATE_SCENE, "satir 3: component disinda field"},
        {"KST_SCENE 3\nobject 1 0\ncomponent X 1\nfield\n", SCENE_TEMPLATE_SCENE, "satir 4: bozuk field"},
        {"KST_SCENE 3\nobject 1 0\nend_component\n", SCENE_TEMPLATE_SCENE,
         "satir 3: component olmadan end_component"},
        {"KST_SCENE 3\nobject 1 0\ncamera 1 3 0 0 0 1 1 60 5 0.3 1000 0 0 1 1 -1\nend\n", SCENE_TEMPLATE_SCENE,
         "satir 3: bozuk camera"},
        {"KST_SCENE 3\nobject 1 0\nsprite_renderer 1 \"\" 1 1 1\nend\n", SCENE_TEMPLATE_SCENE,
         "satir 3: bozuk sprite_renderer"},
        {"KST_SCENE 3\nobject 1 0\nmesh_filter 6\nend\n", SCENE_TEMPLATE_SCENE, "satir 3: bozuk mesh_filter"},
        {"KST_SCENE 3\nobject 1 0\nmesh_renderer\nend\n", SCENE_TEMPLATE_SCENE, "satir 3: bozuk mesh_renderer"},
        {"KST_SCENE 3\nobject 1 0\nlight 1 0 1 1 1\nend\n", SCENE_TEMPLATE_SCENE, "satir 3: bozuk light"},
        {"KST_SCENE 3\nobject 1 0\ntext_renderer 1 none \"x\" 12\nend\n", SCENE_TEMPLATE_SCENE,
         "satir 3: bozuk text_renderer"},
    };
    // Each case gets a fresh Parsed, and the input text is streamed with any failure so the case
    // can be told apart.
    for (const Refusal& c : cases) {
        Parsed parsed;
        Parse(&parsed, c.text, c.kind);
        EXPECT_EQ(parsed.scene, nullptr) << c.text;
        EXPECT_EQ(parsed.error, c.error) << c.text;
    }
}

// Words after the header or an object header are skipped, as are next_id lines at the top and
// inside a component, blank or whitespace-only lines, an unknown keyword, a keyword starting with
// an unclosed quote, and a fourth position value. The field line shows that the name is split off
// at a run of spaces, while the value keeps its inner and trailing spaces.
TEST(SceneText, IgnoredLines) {
    Parsed parsed;
    Parse(&parsed,
          "KST_SCENE 3 trailing words\n"
          "next_id 99\n"
          "\n"
          "   \t\n"
          "object 1 0 extra tokens\n"
          "wobble 1 2 3\n"
          "\"unterminated keyword\n"
          "position 1 2 3 4\n"
          "component Thing 0\n"
          "next_id 5\n"
          "field  spaced    float   1.5  \n"
          "end_component\n"
          "end\n");
    ASSERT_NE(parsed.scene, nullptr) << parsed.error;
    EXPECT_FLOAT_EQ(parsed.scene->objects[0].position[2], 3.0f);
    // "component Thing 0" gives a component whose enabled flag is 0.
    EXPECT_EQ(parsed.scene->components[0].enabled, 0);
    ASSERT_EQ(parsed.scene->field_count, 1);
    EXPECT_STREQ(parsed.scene->fields[0].value, "float   1.5  ");
}

TEST(SceneText, QuotedTokens) {
    Parsed parsed;
    Parse(&parsed,
          "KST_SCENE 3\n"
          "object 1 0\n"
          "name \"a \\\"b\\\" \\\\ c\\nd\\te\"\n"
          "tag \"\"\n"
          "end\n"
          "object 2 0\n"
          "name \"unterminated\n"
          "end\n");
    ASSERT_NE(parsed.scene, nullptr) << parsed.error;
    EXPECT_STREQ(parsed.scene->objects[0].name, "a \"b\" \\ c\ndte");
    EXPECT_STREQ(parsed.scene->objects[0].tag, "");  // an empty token is a token
    EXPECT_EQ(parsed.scene->objects[1].name, nullptr);
}

// Object 1 gives only the required values of sprite_renderer and camera. Object 2 gives
// out-of-range values and extra camera values. Object 3 gives the optional groups in full,
// together with mesh_renderer, text_renderer, light and mesh_filter.
TEST(SceneText, ShortcutDefaultsAndOptionalGroups) {
    Parsed parsed;
    Parse(&parsed,
          "KST_SCENE 3\n"
          "object 1 0\n"
          "sprite_renderer 1 \"\" 1 0.5 0.25 1 1 0\n"
          "camera 1 2 0 0 0 1 1 60 5 0.3 1000 0 0 1 1 -1\n"
          "end\n"
          "object 2 0\n"
          "sprite_renderer 0 Assets/a.png 1 1 1 1 0 0 3 4 1 5 2.5 3 2 9 7 9 x\n"
          "camera 1 0 0 0 0 1 1 60 5 0.3 1000 0 0 1 1 -1 1 2 -1 4294967296 1\n"
          "mesh_renderer 1 4 5\n"
          "end\n"
          "object 3 0\n"
          "sprite_renderer 1 s 1 1 1 1 0 0 1 2 0 1 2 2 1 0.9 2 \"m\" 1 3 0 0 0 1 \"sil\"\n"
          "mesh_renderer 1 \"Assets/m.mat\" 4\n"
          "text_renderer 1 none \"Merhaba\" 12 1 1 1 1 0 0 1 0 0 0 1 0 2 3\n"
          "light 1 0 1 0.5 0.25 1 2\n"
          "mesh_filter 5\n"
          "end\n");
    ASSERT_NE(parsed.scene, nullptr) << parsed.error;
    const SceneTemplateObject* o = parsed.scene->objects;
    // Only the required values: sorting 0, adaptive stretch 0.5, silhouette (1, 1, 1, 0.5).
    EXPECT_STREQ(o[0].sprite_renderer.sprite_ref, "");
    EXPECT_EQ(o[0].sprite_renderer.sorting_layer, 0);
    EXPECT_FLOAT_EQ(o[0].sprite_renderer.adaptive_stretch, 0.5f);
    EXPECT_FLOAT_EQ(o[0].sprite_renderer.silhouette_color[3], 0.5f);
    // With only the required camera values, the masks read as all bits set for culling and 1 for
    // volume, trigger 0, and post-processing off.
    EXPECT_EQ(o[0].camera.culling_mask, 0xFFFFFFFFu);
    EXPECT_EQ(o[0].camera.volume_mask, 1u);
    EXPECT_EQ(o[0].camera.volume_trigger, 0u);
    EXPECT_EQ(o[0].camera.post_processing, 0);
    EXPECT_EQ(o[0].camera.clear_flags, 2);
    // Out-of-range values fold as the grammar says; an unquoted token where the
    // material stands is the sort point.
    const SceneSpriteRendererBlock& s = o[1].sprite_renderer;
    EXPECT_EQ(s.enabled, 0);
    EXPECT_EQ(s.draw_mode, 0);
    EXPECT_EQ(s.tile_mode, 0);
    EXPECT_FLOAT_EQ(s.adaptive_stretch, 1.0f);
    EXPECT_EQ(s.mask_interaction, 0);
    EXPECT_EQ(s.material_ref, nullptr);
    EXPECT_EQ(s.sort_point, 0);  // 9 is out of range
    EXPECT_EQ(s.occlusion, 0);   // the occlusion group did not read well
    EXPECT_FLOAT_EQ(s.silhouette_color[0], 1.0f);
    // The extra camera values "1 2 -1 4294967296 1" turn post-processing on, leave anti-aliasing
    // off, and keep the two masks at the values shown.
    EXPECT_EQ(o[1].camera.post_processing, 1);
    EXPECT_EQ(o[1].camera.antialiasing, 0);  // only 1 turns anti-aliasing on
    EXPECT_EQ(o[1].camera.culling_mask, 0xFFFFFFFFu);
    EXPECT_EQ(o[1].camera.volume_mask, 1u);
    EXPECT_EQ(o[1].camera.volume_trigger, 1u);
    // "mesh_renderer 1 4 5" has no quoted material, so 4 and 5 are read as sorting layer and order
    // in layer.
    EXPECT_EQ(o[1].mesh_renderer.material_ref, nullptr);
    EXPECT_EQ(o[1].mesh_renderer.sorting_layer, 4);
    EXPECT_EQ(o[1].mesh_renderer.order_in_layer, 5);
    const SceneSpriteRendererBlock& full = o[2].sprite_renderer;
    EXPECT_STREQ(full.material_ref, "m");
    EXPECT_STREQ(full.silhouette_material_ref, "sil");
    EXPECT_EQ(full.sort_point, 1);
    EXPECT_EQ(full.occlusion, 3);
    EXPECT_EQ(full.draw_mode, 1);
    EXPECT_EQ(full.tile_mode, 1);
    EXPECT_STREQ(o[2].mesh_renderer.material_ref, "Assets/m.mat");
    EXPECT_EQ(o[2].mesh_renderer.sorting_layer, 0);  // a lone value is no pair
    EXPECT_STREQ(o[2].text_renderer.text, "Merhaba");
    EXPECT_EQ(o[2].text_renderer.rich_text, 1);
    EXPECT_EQ(o[2].text_renderer.order_in_layer, 3);
    EXPECT_FLOAT_EQ(o[2].light.intensity, 2.0f);
    // "mesh_filter 5" reads back as mesh 6, while 6 in the refusal cases above is refused.
    EXPECT_EQ(o[2].mesh_filter.mesh, 6);
}

// A 5000-character quoted text still parses, but what is stored is exactly SCENE_TEXT_MAX
// characters long.
TEST(SceneText, LongTextIsCut) {
    std::string text = "KST_SCENE 3\nobject 1 0\ntext_renderer 1 none \"" + std::string(5000, 'x') +
                       "\" 12 1 1 1 1 0 0 1 0 0 0 1 0 0 0\nend\n";
    Parsed parsed;
    Parse(&parsed, text);
    ASSERT_NE(parsed.scene, nullptr) << parsed.error;
    EXPECT_EQ(strlen(parsed.scene->objects[0].text_renderer.text), (size_t)SCENE_TEXT_MAX);
}

// Both null, or both set with equal contents; a null string and an empty string count as
// different.
bool SameText(const char* a, const char* b) { return (!a && !b) || (a && b && strcmp(a, b) == 0); }

// Compares two templates by content. Strings are compared by value; then the string pointers are
// nulled in local copies and the rest of each object is compared with memcmp. Components and
// fields are compared by name, enabled flag, count and value.
void ExpectSameTemplate(const SceneTemplate* a, const SceneTemplate* b) {
    ASSERT_EQ(a->object_count, b->object_count);
    ASSERT_EQ(a->component_count, b->component_count);
    ASSERT_EQ(a->field_count, b->field_count);
    for (int32_t i = 0; i < a->object_count; i++) {
        // x and y are copies, so nulling their pointers below leaves both templates untouched.
        SceneTemplateObject x = a->objects[i], y = b->objects[i];
        EXPECT_TRUE(SameText(x.name, y.name));
        EXPECT_TRUE(SameText(x.tag, y.tag));
        EXPECT_TRUE(SameText(x.sprite_renderer.sprite_ref, y.sprite_renderer.sprite_ref));
        EXPECT_TRUE(SameText(x.sprite_renderer.material_ref, y.sprite_renderer.material_ref));
        EXPECT_TRUE(SameText(x.sprite_renderer.silhouette_material_ref, y.sprite_renderer.silhouette_material_ref));
        EXPECT_TRUE(SameText(x.mesh_renderer.material_ref, y.mesh_renderer.material_ref));
        EXPECT_TRUE(SameText(x.text_renderer.font_ref, y.text_renderer.font_ref));
        EXPECT_TRUE(SameText(x.text_renderer.text, y.text_renderer.text));
        // With the texts compared, the rest of the record must match byte for byte.
        for (SceneTemplateObject* o : {&x, &y}) {
            o->name = o->tag = nullptr;
            o->sprite_renderer.sprite_ref = o->sprite_renderer.material_ref = nullptr;
            o->sprite_renderer.silhouette_material_ref = o->mesh_renderer.material_ref = nullptr;
            o->text_renderer.font_ref = o->text_renderer.text = nullptr;
        }
        EXPECT_EQ(memcmp(&x, &y, sizeof x), 0) << "object " << i;
    }
    for (int32_t i = 0; i < a->component_count; i++) {
        EXPECT_STREQ(a->components[i].type_name, b->components[i].type_name);
        EXPECT_EQ(a->components[i].enabled, b->components[i].enabled);
        EXPECT_EQ(a->components[i].field_count, b->components[i].field_count);
    }
    for (int32_t i = 0; i < a->field_count; i++) {
        EXPECT_STREQ(a->fields[i].name, b->fields[i].name);
        EXPECT_STREQ(a->fields[i].value, b->fields[i].value);
    }
}

// Version 2 input with escaped quotes, exponent floats, a float that needs 9 digits, a field whose
// value has several words, a field with no value and a component with no fields. The written text
// is read back, compared with ExpectSameTemplate, and written again to check that the second
// writing matches the first.
TEST(SceneText, WrittenTextReadsBackToTheSameTemplate) {
    const std::string text =
        "KST_SCENE 2\n"
        "object 10 0\nname \"Kamera \\\"1\\\"\"\ntag Ana\nlayer 3\nposition 0.1 -2.5e-3 1e10\n"
        "camera 1 1 0.1 0.2 0.3 1 1 60 5 0.3 1000 0 0 1 1 -1 1 1 255 2 11\n"
        "end\n"
        "object 11 10\nactive 0\nrotation 1 2 3\nscale 0.333333343 1 1\n"
        "sprite_renderer 1 \"guid:0123456789abcdef0123456789abcdef#kare\" 1 0 0 1 1 0 2 -3 1 1 4 5 1 0.75 2 "
        "\"Assets/M.mat\" 1 2 0 0 0 1 \"Assets/S.mat\"\n"
        "mesh_filter 2\nmesh_renderer 0 \"builtin:x\" 1 2\nlight 1 0 1 1 1 1 0.5\n"
        "text_renderer 1 \"Assets/F.ttf\" \"iki\\nsatir\" 14 1 1 1 1 1 200 1.2 0 0 0 1 0.1 0 3 0\n"
        "component Probe 0\nfield value int -4\nfield target entity ref 10\nfield empty\nend_component\n"
        "component Other 1\nend_component\n"
        "end\n";
    Parsed first;
    Parse(&first, text);
    ASSERT_NE(first.scene, nullptr) << first.error;
    size_t length = 0;
    char* written = SceneTemplate_WriteText(first.scene, SCENE_TEMPLATE_SCENE, &length);
    ASSERT_NE(written, nullptr);
    // The copy is taken before the buffer is passed to ParseText, and written is not read again
    // after that call.
    std::string copy(written, length);
    Parsed second;
    second.scene = SceneTemplate_ParseText(written, SCENE_TEMPLATE_SCENE, nullptr, 0);
    ASSERT_NE(second.scene, nullptr) << copy;
    ExpectSameTemplate(first.scene, second.scene);

    // Writing the re-read template gives the same text again.
    EXPECT_EQ(Written(second.scene), copy);
}

// Writing while one allocation fails gives the whole text or null with the
// length 0: never a throw, never a text cut short.
TEST(SceneText, WritingWithoutMemoryGivesTheWholeTextOrNull) {
    // Twenty objects, each with a name and a component, so the written text passes 2048 bytes, as
    // the assertion below requires.
    std::string text = "KST_SCENE 3\n";
    for (int i = 1; i <= 20; i++)
        text += "object " + std::to_string(i) + " 0\nname \"Obje " + std::to_string(i) +
                "\"\ncomponent Probe 1\nfield value int 7\nend_component\nend\n";
    Parsed parsed;
    Parse(&parsed, text);
    ASSERT_NE(parsed.scene, nullptr) << parsed.error;
    const std::string expected = Written(parsed.scene);
    ASSERT_GT(expected.size(), 2048u) << "long enough to grow more than once";
    size_t length = 0;
    int refused = 0;
    for (const AllocationFailure& kind : kAllocationFailures)
        for (int64_t n = 0;; n++) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(n));
            // 99 is a marker value: a refused write must reset length to 0.
            length = 99;
            const int64_t before = kind.count();
            kind.fail(n);
            char* written = SceneTemplate_WriteText(parsed.scene, SCENE_TEMPLATE_SCENE, &length);
            kind.fail(-1);
            // reached is true when the writer made more than n counted allocations during this
            // call, so the armed failure fell inside it. Once a call stays within n, the text must
            // come out whole and the sweep over n stops for this kind.
            const bool reached = kind.count() - before > n;
            const bool whole_text = written != nullptr;
            if (whole_text) {
                EXPECT_EQ(std::string(written, length), expected);
            } else {
                EXPECT_EQ(length, 0u);
                refused++;
            }
            KST_FreeFile(written);
            if (!reached) {
                EXPECT_TRUE(whole_text);
                break;
            }
        }
    // At least one armed failure must have turned into a null result, so the failure path was
    // exercised.
    EXPECT_GT(refused, 0);
}

}  // namespace
