// "KST_CONTROLLER 1" text: what the reader makes of each line form, write
// then read, loading by path or reference, refresh, saving and damaged files.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "animation/masks/avatar_mask.h"
#include "assets/asset_database.h"
#include "controller_fixture.h"
#include "tests/common/atomic_save.h"

namespace {

// The "guid:" reference form of the guid in kMeta; writing kMeta beside an asset lets a test name
// that asset either by this reference or by its path.
const char kRef[] = "guid:00000000000000000000000000000abc";
const char kMeta[] = "KST_META 1\nguid 00000000000000000000000000000abc\n";

// Any version number after the magic, and comment lines before it, still give exactly one default
// layer with weight 1, no states and default state -1.
TEST_F(ControllerTest, OnlyTheMagicGivesTheBaseLayer) {
    for (const char* text : {"KST_CONTROLLER 1", "KST_CONTROLLER 5\n", "# yorum\nKST_CONTROLLER 1\n"}) {
        int32_t c = Controller(text);
        ASSERT_EQ(Get(c)->layer_count, 1) << text;
        EXPECT_STREQ(Layer(c)->name, "Temel Katman");
        EXPECT_EQ(Layer(c)->weight, 1);
        EXPECT_EQ(Layer(c)->state_count, 0);
        EXPECT_EQ(Layer(c)->default_state, -1);
    }
    // Created directly rather than through the fixture helper, so the failing FromText results
    // below can be checked without the helper expecting 1.
    int32_t c = AnimatorController_Create(&app);
    uint32_t revision = Get(c)->revision;
    EXPECT_EQ(AnimatorController_FromText(&app, c, "KST_ANIM 1\nlayer \"x\"\n"), 0);
    EXPECT_EQ(Get(c)->layer_count, 0);  // another format: empty, without a layer
    EXPECT_EQ(Get(c)->revision, revision + 1);
    // Neither a null text nor handle 0 counts as a read, so revision stays at revision + 1 after
    // both.
    EXPECT_EQ(AnimatorController_FromText(&app, c, nullptr), 0);
    EXPECT_EQ(AnimatorController_FromText(&app, 0, "KST_CONTROLLER 1"), 0);
    EXPECT_EQ(Get(c)->revision, revision + 1);
}

// Lines before the first layer line and after end_layer add nothing, a whitespace-only line and an
// unknown keyword are skipped, and a transition keeps only its first eight conditions.
TEST_F(ControllerTest, ShortLinesReadTheirMissingFieldsAsZero) {
    int32_t c = Controller(
        "KST_CONTROLLER 1\n"
        "state \"Erken\"\ntransition 0 0\ncondition \"p\" 0 0\nmachine \"M\"\nbehaviour 0 0 \"B\"\n"
        "child \"none\" 0 1 2 3 4 \"d\"\n"
        "layer \"L\"\n  state \"Kisa\"\n  transition 0 1\n"
        + std::string(9, ' ') + "\n" +
        [] {
            std::string nine;
            for (int i = 0; i < 9; i++) nine += "    condition \"c" + std::to_string(i) + "\" 2 1.5\n";
            return nine;
        }() +
        "  machine \"Alt\"\n  layer_unknown_word 1\nend_layer\n  state \"Sonra\"\n  condition \"x\" 0 0\n");
    const AnimatorController* ctrl = Get(c);
    // State "Erken", "Sonra" and the top-level transition, condition, machine, behaviour and child
    // all vanish: one layer, one state, no blend tree, no behaviour.
    ASSERT_EQ(ctrl->layer_count, 1);
    EXPECT_EQ(ctrl->blend_tree_count, 0);
    const AnimatorLayer& layer = ctrl->layers[0];
    EXPECT_STREQ(layer.name, "L");
    EXPECT_EQ(layer.weight, 0);  // read: the missing weight is 0
    ASSERT_EQ(layer.state_count, 1);
    const AnimatorState& s = layer.states[0];
    EXPECT_STREQ(s.name, "Kisa");
    // Every field after the name reads as 0, speed included, so a short line gives no default
    // speed of 1.
    EXPECT_EQ(s.blend_tree, 0);
    EXPECT_EQ(s.speed, 0);
    EXPECT_EQ(s.write_defaults, 0);
    EXPECT_EQ(s.machine, 0);
    EXPECT_EQ(s.clip, 0);
    ASSERT_EQ(layer.transition_count, 1);
    const AnimatorTransition& t = layer.transitions[0];
    EXPECT_EQ(t.source, 0);
    EXPECT_EQ(t.destination, 1);
    EXPECT_EQ(t.has_exit_time, 0);
    EXPECT_EQ(t.exit_time, 0);
    EXPECT_EQ(t.fixed_duration, 0);
    EXPECT_EQ(t.duration, 0);
    EXPECT_EQ(t.ordered_interruption, 0);
    // With nine conditions given and eight kept, conditions[7] is "c7", and its mode 2 and
    // threshold 1.5 are still read from the short line.
    ASSERT_EQ(t.condition_count, 8);
    EXPECT_STREQ(t.conditions[7].parameter, "c7");
    EXPECT_EQ(t.conditions[7].mode, 2);
    // 1.5 is exact in a float, so an exact comparison is sound here.
    EXPECT_EQ(t.conditions[7].threshold, 1.5f);
    EXPECT_EQ(layer.machine_count, 1);
    EXPECT_EQ(layer.behaviour_count, 0);
    EXPECT_EQ(layer.mask, 0);
}

// Builds a controller through the API and by direct field writes, checks key pieces of its text,
// then reads it back and requires the rewritten text to be byte-equal, with references resolving
// to the same clip and mask handles.
TEST_F(ControllerTest, WriteThenReadGivesEqualRecords) {
    WriteAsset("Assets/Anim/yuru.kstanim", "KST_ANIM 1\n");
    WriteAsset("Assets/Anim/yuru.kstanim.meta", kMeta);
    WriteAsset("Assets/Anim/ust.kstmask", "KST_MASK 1\npath \"Kol\" 0\n");
    Asset_Scan(&app);
    int32_t clip = AnimationClip_Load(&app, "Assets/Anim/yuru.kstanim");
    int32_t mask = AvatarMask_Load(&app, "Assets/Anim/ust.kstmask");
    int32_t c = AnimatorController_Create(&app);
    AnimatorController_AddParameter(&app, c, "Hiz", PARAM_FLOAT);
    // A name with embedded quotes exercises escaping on write and unescaping on read.
    AnimatorController_AddParameter(&app, c, "Zemin \"de\"", PARAM_BOOL);
    Get(c)->parameters[0].default_value = 0.1f;
    int32_t tree = AnimatorController_AddBlendTree(&app, c, nullptr, BLEND_2D_FREEFORM_CARTESIAN);
    AnimatorController_AddBlendChild(&app, c, tree, clip, -1);
    AnimatorController_AddBlendChild(&app, c, tree, 0, 0);
    int32_t layer = AnimatorController_AddLayer(&app, c, "Ust");
    Get(c)->layers[layer].mask = mask;
    Get(c)->layers[layer].blending = LAYER_ADDITIVE;
    int32_t machine = AnimatorController_AddStateMachine(&app, c, 0, 0, "Savas");
    AnimatorController_AddStateIn(&app, c, 0, machine, "Vur", clip);
    int32_t idle = AnimatorController_AddState(&app, c, 0, "Bekle", 0);
    AnimatorState* s = &Layer(c)->states[idle];
    snprintf(s->tag, sizeof s->tag, "%s", "etiket");
    snprintf(s->speed_parameter, sizeof s->speed_parameter, "%s", "Hiz");
    s->cycle_offset = 1.0f / 3;
    s->position[0] = 123.456789f;  // written to six digits
    int32_t t = AnimatorController_AddTransition(&app, c, 0, idle, -100 - machine);
    AnimatorController_AddCondition(&app, c, 0, t, "Hiz", CONDITION_GREATER, 0.7f);
    AnimatorController_AddTransition(&app, c, 0, -1, idle);
    // The behaviour is attached by hand, with count and capacity set to 1, instead of through an
    // add call.
    AnimatorBehaviour* b = static_cast<AnimatorBehaviour*>(calloc(1, sizeof(AnimatorBehaviour)));
    AnimatorLayer* base = Layer(c);
    base->behaviours = b;
    base->behaviour_count = base->behaviour_capacity = 1;
    b->state = idle;
    snprintf(b->type_name, sizeof b->type_name, "%s", "Sayac");
    snprintf(b->field_text, sizeof b->field_text, "%s", "\"hiz\" float 2\n\n\"acik\" bool 1\n");
    AnimatorController_Changed(&app, c);

    std::string text = ControllerText(c);
    EXPECT_NE(text.find(std::string("\"") + kRef + "\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Assets/Anim/ust.kstmask\""), std::string::npos) << text;
    EXPECT_NE(text.find("    bfield \"hiz\" float 2\n    bfield \"acik\" bool 1\n  end_behaviour\n"),
              std::string::npos)
        << text;
    // The base layer's line carries all of its stored numbers and ends in "none" because it has no
    // mask.
    EXPECT_NE(text.find("layer \"Temel Katman\" 1 0 1 50 120 50 40 650 120 \"none\"\n"), std::string::npos) << text;
    // A second write must equal the first, so reading loses nothing that the writer emits.
    int32_t again = Controller(text);
    EXPECT_EQ(ControllerText(again), text);
    const AnimatorController* a = Get(again);
    ASSERT_EQ(a->layer_count, 2);
    EXPECT_EQ(a->layers[1].mask, mask);
    EXPECT_EQ(a->layers[1].blending, LAYER_ADDITIVE);
    EXPECT_EQ(a->blend_trees[0].children[0].clip, clip);
    EXPECT_EQ(a->layers[0].states[0].clip, clip);
    // 123.456789 written to six significant digits reads back as 123.457f.
    EXPECT_EQ(a->layers[0].states[idle].position[0], 123.457f);
    EXPECT_EQ(a->layers[0].states[idle].cycle_offset, 1.0f / 3);
    EXPECT_STREQ(a->layers[0].behaviours[0].field_text, "\"hiz\" float 2\n\"acik\" bool 1\n");
    // built is not part of the text, so a behaviour read back starts with built 0.
    EXPECT_EQ(a->layers[0].behaviours[0].built, 0);
    EXPECT_EQ(a->parameters[0].default_value, 0.1f);
}

// Covers loading by reference or by path, a missing file, refused names, refresh after an edit on
// disk, and Save/SaveAs on records with and without a path.
TEST_F(ControllerTest, LoadByPathOrReferenceRefreshAndSave) {
    asset_test::LogCapture log;
    WriteAsset("Assets/Anim/oyuncu.kstcontroller", "KST_CONTROLLER 1\nlayer \"Govde\" 1 0 0 0 0 0 0 0 0 \"none\"\n"
                                                   "  state \"Bekle\" \"\" \"none\" -1 1 \"\" 0 \"\" 1 0 0 0\nend_layer\n");
    WriteAsset("Assets/Anim/oyuncu.kstcontroller.meta", kMeta);
    Asset_Scan(&app);
    // Loading by kRef works because Asset_Scan has read the meta beside the file, which maps that
    // guid to the path.
    int32_t c = AnimatorController_Load(&app, kRef);
    ASSERT_NE(c, 0);
    // Loading by path returns the handle already made for the reference, so both names share one
    // record.
    EXPECT_EQ(AnimatorController_Load(&app, "Assets/Anim/oyuncu.kstcontroller"), c);
    EXPECT_STREQ(AnimatorController_Path(&app, c), "Assets/Anim/oyuncu.kstcontroller");
    EXPECT_EQ(Get(c)->loaded, 1);
    EXPECT_EQ(AnimatorController_FindState(&app, c, 0, "Bekle"), 0);

    // A missing file still yields a handle with loaded 0 and the default base layer; loading it
    // again returns the same handle, and the message is logged only once.
    int32_t missing = AnimatorController_Load(&app, "Assets/Anim/yok.kstcontroller");
    ASSERT_NE(missing, 0);
    EXPECT_EQ(AnimatorController_Load(&app, "Assets/Anim/yok.kstcontroller"), missing);
    EXPECT_EQ(log.Count("[KST_Animation] Controller okunamadi: Assets/Anim/yok.kstcontroller"), 1);
    EXPECT_EQ(Get(missing)->loaded, 0);
    ASSERT_EQ(Get(missing)->layer_count, 1);
    EXPECT_STREQ(Layer(missing)->name, "Temel Katman");
    // An empty name, "none" and a path that climbs out with ".." each return 0.
    for (const char* refused : {"", "none", "../disari.kstcontroller"}) EXPECT_EQ(AnimatorController_Load(&app, refused), 0);

    // Edited on disk: the refresh reads it again into the same record.
    uint32_t revision = Get(c)->revision;
    // The rewrite and the Touch let Asset_Refresh see the file as edited.
    WriteAsset("Assets/Anim/oyuncu.kstcontroller", "KST_CONTROLLER 1\nparameter \"Hiz\" 0 0\n");
    asset_test::Touch(project.Full("Assets/Anim/oyuncu.kstcontroller"), 5);
    Asset_Refresh(&app);
    // The reread replaces the old contents: the new text has no layer line, so the record gets the
    // default base layer with no states.
    EXPECT_EQ(Get(c)->revision, revision + 1);
    EXPECT_EQ(AnimatorController_FindParameter(&app, c, "Hiz"), 0);
    EXPECT_EQ(Layer(c)->state_count, 0);

    AnimatorController_AddState(&app, c, 0, "Kos", 0);
    Test_ExpectAtomicSave(project.Full("Assets/Anim/oyuncu.kstcontroller"),
                          [&] { return AnimatorController_Save(&app, c); });
    revision = Get(c)->revision;
    Asset_Refresh(&app);
    EXPECT_EQ(Get(c)->revision, revision);  // what was just written is not read back
    int32_t made = AnimatorController_Create(&app);
    // A created controller has no path, so Save returns 0.
    EXPECT_EQ(AnimatorController_Save(&app, made), 0);
    // SaveAs refuses a path that leaves the project through "..", and then one of 307 characters
    // ("Assets/" plus 300), and after both refusals the record still has no path.
    EXPECT_EQ(AnimatorController_SaveAs(&app, made, "Assets/../../disari.kstcontroller"), 0);
    std::string too_long("Assets/");
    too_long.append(300, 'c');
    EXPECT_EQ(AnimatorController_SaveAs(&app, made, too_long.c_str()), 0);
    EXPECT_EQ(AnimatorController_Path(&app, made), nullptr);
}

// Each damaged text is read, written and read again; where the first read kept a layer the text
// must be stable, and the rewritten text must always be stable. The queries and edits that follow
// have no checked results and only need to run through.
TEST_F(ControllerTest, DamagedFilesNeverCrash) {
    std::string thousands = "KST_CONTROLLER 1\nlayer \"L\"\n";
    // 3000 states, each with a transition from i to -i and trailing numbers that run negative and
    // past the state count.
    for (int i = 0; i < 3000; i++)
        thousands += "state \"s" + std::to_string(i) + "\" \"\" \"none\" -1 1 \"\" 0 \"\" 1 0 0 " + std::to_string(i % 7 - 2) +
                     "\ntransition " + std::to_string(i) + " " + std::to_string(-i) + " 1 0 1 0 0 0 1 0 0 0 " +
                     std::to_string(i % 5) + "\n";
    std::string long_fields = "KST_CONTROLLER 1\nlayer \"L\"\nbehaviour 0 0 \"B\"\n";
    std::string long_line(2000, 'x');  // longer than any other written piece
    // Twenty bfield lines of 2000 unquoted characters each, more than the field text can keep.
    for (int i = 0; i < 20; i++) long_fields += "bfield " + long_line + "\n";
    long_fields += "end_behaviour\n";
    const std::string cases[] = {
        "",
        "layer \"L\"\n",
        "KST_CONTROLLER 1\nlayer \"unterminated\n  state \"open",
        "KST_CONTROLLER 1\nlayer \"L\" 1 0 99 0 0 0 0 0 0 \"Assets/yok.kstmask\"\n"
        "  machine \"A\" 2 7\n  machine \"B\" 1 -5\n  machine \"C\" 3 0\n"
        "  state \"s\" \"\" \"Assets/yok.kstanim\" 44 1 \"\" 0 \"\" 1 0 0 2\n"
        "  state \"t\" \"\" \"guid:ffffffffffffffffffffffffffffffff\" -1 1 \"\" 0 \"\" 1 0 0 -4\n"
        "  transition 5 -107 1 0 1 0 0 0 1 0 0 0 9\n  transition -100 -3 1 0 1 0 0 0 1 0 0 0 -2\n"
        "  behaviour -1 3 \"B\"\n  behaviour 7 0 \"B\"\n",
        thousands,
        long_fields,
    };
    for (const std::string& text : cases) {
        int32_t c = AnimatorController_Create(&app);
        // The result is ignored because several of these texts fail to read.
        AnimatorController_FromText(&app, c, text.c_str());
        std::string written = ControllerText(c);
        int32_t again = Controller(written);
        // A text that did not parse left no layer; reading its text back adds the base layer.
        if (Get(c)->layer_count > 0) {
            EXPECT_EQ(ControllerText(again), written) << text.substr(0, 80);
        }
        std::string rewritten = ControllerText(again);
        // Whatever came out of the first read, the rewritten text must be a fixed point.
        EXPECT_EQ(ControllerText(Controller(rewritten)), rewritten);
        for (int32_t l = 0; l < Get(c)->layer_count; l++) {
            char path[128];
            // At most 50 states per layer keeps the 3000-state case short, and each path must fit
            // 128 bytes.
            for (int32_t s = 0; s < Get(c)->layers[l].state_count && s < 50; s++) {
                AnimatorController_StatePath(&app, c, l, s, 1, path, sizeof path);
                AnimatorController_FindState(&app, c, l, path);
            }
            // Machines 1 and up are each moved, given a transition and removed, counting down from
            // the last.
            for (int32_t m = Get(c)->layers[l].machine_count; m >= 1; m--) {
                AnimatorController_MoveStateMachine(&app, c, l, m, 1);
                AnimatorController_AddTransition(&app, c, l, -100 - m, -3);
                AnimatorController_RemoveStateMachine(&app, c, l, m);
            }
            if (Get(c)->layers[l].state_count > 0) {
                AnimatorController_MoveState(&app, c, l, 0, 0);
                AnimatorController_RemoveState(&app, c, l, 0);
            }
        }
    }
    // The long field lines are kept while the field text holds them, and written back whole.
    int32_t c = Controller(long_fields);
    size_t kept = strlen(Layer(c)->behaviours[0].field_text);
    // Four of the twenty lines fit, each 2000 characters plus its newline, 8004 in all; the count
    // is an exact multiple, so no line is kept in part.
    EXPECT_EQ(kept, 4u * 2001u);
    // A kept line is written back whole as a bfield line.
    EXPECT_NE(ControllerText(c).find("    bfield " + long_line + "\n"), std::string::npos);
}

}  // namespace
