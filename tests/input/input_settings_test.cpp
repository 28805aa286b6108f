// "Input.txt": writer and reader, malformed lines, and the game's own file.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/common/atomic_save.h"
#include "tests/common/scratch_dir.h"
#include "tests/input/input_fixture.h"

namespace fs = std::filesystem;

// Each test gets a fresh scratch directory, made after the base fixture's SetUp and removed before
// its TearDown, so the app state exists for as long as the directory does.
class InputSettings : public InputFixture {
protected:
    fs::path dir;
    void SetUp() override {
        InputFixture::SetUp();
        dir = Test_ScratchDir("kst_input_");
    }
    void TearDown() override {
        fs::remove_all(dir);
        InputFixture::TearDown();
    }
    // Writes the text in binary mode, so "\r\n" line endings reach the reader exactly as written.
    // Every call overwrites the same Input.txt and returns its path.
    std::string Write(const std::string& text) {
        std::string path = (dir / "Input.txt").string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Counts the slots whose active flag is set, over all Input_ActionSlotCount() slots, to show
    // how many actions a load left behind.
    int ActiveCount() {
        int n = 0;
        for (int i = 0; i < Input_ActionSlotCount(); ++i) n += Input_ActionSlot(&app, i)->active ? 1 : 0;
        return n;
    }
};

TEST_F(InputSettings, DefaultsRoundTripThroughWriterAndReader) {
    InputAction look = Input_FindAction(&app, "Look");
    // Input_FindAction returns a 1-based id, hence look - 1 for the slot index. A dead zone other
    // than the default proves that the writer stores changed values.
    Input_ActionSlot(&app, look - 1)->dead_zone = 0.35f;
    const std::string path = (dir / "out.txt").string();
    ASSERT_EQ(Input_SaveSettings(&app, path.c_str()), 1);

    // Snapshot of the saved state. Removing action 1 afterwards makes the state differ, so the
    // equal slots below can only come from a successful load.
    InputActionSlot before[64];
    for (int i = 0; i < 64; ++i) before[i] = *Input_ActionSlot(&app, i);
    Input_RemoveAction(&app, 1);
    ASSERT_EQ(Input_LoadSettings(&app, path.c_str()), 1);
    for (int i = 0; i < 64; ++i) {
        const InputActionSlot& a = before[i];
        const InputActionSlot& b = *Input_ActionSlot(&app, i);
        ASSERT_EQ(a.active, b.active) << i;
        if (!a.active) continue;
        EXPECT_STREQ(a.name, b.name);
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_FLOAT_EQ(a.dead_zone, b.dead_zone);
        ASSERT_EQ(a.binding_count, b.binding_count) << a.name;
        for (int k = 0; k < a.binding_count; ++k) {
            EXPECT_EQ(a.bindings[k].source, b.bindings[k].source);
            EXPECT_EQ(a.bindings[k].part, b.bindings[k].part);
            EXPECT_EQ(a.bindings[k].code, b.bindings[k].code);
            EXPECT_FLOAT_EQ(a.bindings[k].scale, b.bindings[k].scale);
        }
    }
    // The file opens with the magic and its version; the first action written is Move, as vector2
    // with dead zone 0.2.
    std::ifstream in(path);
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(first, "KST_INPUT 1");
    EXPECT_EQ(second, "action \"Move\" vector2 0.2");
}

TEST_F(InputSettings, SaveReplacesTheFileWholeAndAFailedSaveKeepsIt) {
    const fs::path path = dir / "Input.txt";
    Test_ExpectAtomicSave(path, [&] { return Input_SaveSettings(&app, path.c_str()); });
}

// Each case gives the file text, the expected return and the active count afterwards. Any first
// line that starts with KST_INPUT is accepted, whatever follows it, and the file's actions then
// replace all defaults (only the magic leaves zero). A rejected file leaves the 6 defaults.
TEST_F(InputSettings, FirstLineDecidesWhetherTheFileIsRead) {
    struct Case {
        const char* text;
        int result;
        int actions;
    } cases[] = {
        {"KST_INPUT 7\naction \"A\" button\n", 1, 1},
        {"KST_INPUTxyz\naction \"A\" button\naction \"B\" axis\n", 1, 2},
        {"KST_INPUT 1\n", 1, 0},         // only the magic: no actions at all
        {"\nKST_INPUT 1\naction \"A\" button\n", 0, 6},  // blank first line: defaults stay
        {"KST_INPU\n", 0, 6},
    };
    for (const Case& c : cases) {
        // Reset before each case so that a rejected load can be checked against the 6 defaults.
        Input_ResetToDefaults(&app);
        EXPECT_EQ(Input_LoadSettings(&app, Write(c.text).c_str()), c.result) << c.text;
        EXPECT_EQ(ActiveCount(), c.actions) << c.text;
    }
    Input_ResetToDefaults(&app);
    EXPECT_EQ(Input_LoadSettings(&app, (dir / "missing.txt").string().c_str()), 0);
    EXPECT_EQ(ActiveCount(), 6);
}

// Both "\r\n" and "\n" endings and leading spaces or tabs are read, and "end" is optional. A
// duplicate name or an unquoted name rejects that action together with its bind lines, so only
// Zoom and Pad stay active.
TEST_F(InputSettings, MalformedLinesAreSkippedOneByOne) {
    const std::string text =
        "KST_INPUT 1\r\n"
        "action \"Zoom\" axis 2.5\r\n"              // dead zone clamped to 0.95
        "  bind key \"Nope\" positive\r\n"         // unknown key name: code 0
        "  bind mouse \"Nope\" positive\r\n"       // unknown mouse name: skipped
        "  bind key \"Key 50\" negative 0\r\n"     // scale 0 reads as 1
        "  bind pad_axis \"Left Y\" sideways 1\r\n"  // unknown part: skipped
        "  bind none \"-\" value 1\r\n"            // none: skipped
        "  bind key \"Q\r\n"                       // no closing quote: skipped
        "end\r\n"
        "action \"Zoom\" button\n"                 // duplicate: fails
        "  bind key \"E\" value\n"                 // ...so this is ignored
        "action Nameless button\n"
        "  bind key \"R\" value\n"
        "action \"Pad\" vector2\n"
        "\tbind pad_stick \"Right\" value 2\n"
        "  bind mouse_wheel \"whatever\" value\n";
    ASSERT_EQ(Input_LoadSettings(&app, Write(text).c_str()), 1);
    EXPECT_EQ(ActiveCount(), 2);

    // Of Zoom's seven bind lines only two survive: the unknown key name kept with code 0, and "Key
    // 50".
    const InputActionSlot* zoom = Input_ActionSlot(&app, Input_FindAction(&app, "Zoom") - 1);
    EXPECT_EQ(zoom->kind, INPUT_ACTION_AXIS);
    EXPECT_FLOAT_EQ(zoom->dead_zone, 0.95f);
    ASSERT_EQ(zoom->binding_count, 2);
    EXPECT_EQ(zoom->bindings[0].code, 0);
    EXPECT_EQ(zoom->bindings[1].code, 50);
    EXPECT_FLOAT_EQ(zoom->bindings[1].scale, 1.0f);

    // Pad was given no dead zone, so it reads 0.2. Stick "Right" becomes code 1, and a mouse_wheel
    // bind is kept whatever its name.
    const InputActionSlot* pad = Input_ActionSlot(&app, Input_FindAction(&app, "Pad") - 1);
    EXPECT_FLOAT_EQ(pad->dead_zone, 0.2f);
    ASSERT_EQ(pad->binding_count, 2);
    EXPECT_EQ(pad->bindings[0].source, INPUT_SOURCE_PAD_STICK);
    EXPECT_EQ(pad->bindings[0].code, 1);
    EXPECT_FLOAT_EQ(pad->bindings[0].scale, 2.0f);
    EXPECT_EQ(pad->bindings[1].source, INPUT_SOURCE_MOUSE_WHEEL);
}

// Loads the file shipped in the source tree, then drives real frames: Escape must press Cancel and
// the left arrow must give Move an x of -1.
TEST_F(InputSettings, GamesInputFileGivesTheActionsTheGameAndUiNeed) {
    const std::string path = std::string(KST_TEST_SOURCE_DIR) + "/game/data/ProjectSettings/Input.txt";
    ASSERT_EQ(Input_LoadSettings(&app, path.c_str()), 1);
    for (const char* name : {"Move", "Submit", "Cancel"}) EXPECT_NE(Input_FindAction(&app, name), 0) << name;
    Frame(Key(SDL_SCANCODE_ESCAPE, true));
    EXPECT_EQ(Input_ActionPressed(&app, Input_FindAction(&app, "Cancel")), 1);
    Frame(Key(SDL_SCANCODE_LEFT, true));
    EXPECT_FLOAT_EQ(Input_ActionVector(&app, Input_FindAction(&app, "Move")).x, -1.0f);
}
