// Physics materials: interning by resolved path, material files, the range
// rules on save and the combine rule.

#include <cmath>
#include <filesystem>

#include "../common/atomic_save.h"
#include "assets/asset_database.h"
#include "physics2d/materials/physics_material.h"
#include "physics2d/world/physics_world.h"
#include "physics_fixture.h"

namespace {

namespace fs = std::filesystem;

// `SetUp` copies the test data into the fixture's `folder` and then opens the asset database
// there. `Asset_Init` must succeed before any material reference can resolve.
class MaterialTest : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        // The data is copied recursively so that saves in these tests rewrite the copies, not the
        // source tree.
        fs::copy(fs::path(KST_TEST_SOURCE_DIR) / "tests" / "data" / "physics2d", folder, fs::copy_options::recursive);
        ASSERT_EQ(Asset_Init(&app, folder.c_str(), nullptr), 1);
    }
    const PhysicsMaterial2DRow* Row(int id) { return PhysicsMaterial2D_Get(&app, id); }
};

// The first loaded material gets id 1. The path, a repeated load and the guid reference all return
// that id. The count stays at 2, so neither the repeat nor the guid load added a row.
TEST_F(MaterialTest, InternedOnceByPathAndByGuid) {
    const int id = PhysicsMaterial2D_Load(&app, "Assets/Physics/Buz.kstphysmat");
    ASSERT_EQ(id, 1);
    EXPECT_EQ(PhysicsMaterial2D_Load(&app, "Assets/Physics/Buz.kstphysmat"), id);
    EXPECT_EQ(PhysicsMaterial2D_Load(&app, "guid:0123456789abcdef0123456789abcdef"), id);
    EXPECT_EQ(Phys(&app)->material_count, 2);
    const PhysicsMaterial2DRow* row = Row(id);
    EXPECT_EQ(row->loaded, 1);
    EXPECT_EQ(row->friction, 0.1f);
    EXPECT_EQ(row->bounciness, 0.25f);
    EXPECT_EQ(row->friction_combine, PHYSICS_COMBINE_MINIMUM);
    EXPECT_EQ(row->bounce_combine, PHYSICS_COMBINE_AVERAGE);
    EXPECT_STREQ(PhysicsMaterial2D_Path(&app, id), "Assets/Physics/Buz.kstphysmat");
    EXPECT_TRUE(TakeLog().empty());
}

// Codes 1 and 4 are the mean and maximum modes, as the saved Top file shows. A file that fails to
// read still gets a non-zero id: its row keeps the defaults 0.4 and 0, is marked not loaded, and
// logs one warning.
TEST_F(MaterialTest, FilesAreReadAsTheySay) {
    struct Case {
        const char* reference;
        uint8_t loaded;
        float friction, bounciness;
        int32_t friction_combine, bounce_combine;
        int warnings;
    } cases[] = {
        {"Assets/Physics/Bos.kstphysmat", 1, 0.4f, 0.0f, 1, 4, 0},
        // Kept as read; an unknown mode word and a non-finite value change nothing.
        {"Assets/Physics/Top.kstphysmat", 1, 0.4f, 1.5f, 1, 4, 0},
        {"Assets/Physics/Yabanci.kstphysmat", 0, 0.4f, 0.0f, 1, 4, 1},
        {"Assets/Physics/Yok.kstphysmat", 0, 0.4f, 0.0f, 1, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        const int id = PhysicsMaterial2D_Load(&app, c.reference);
        ASSERT_NE(id, 0);
        const PhysicsMaterial2DRow* row = Row(id);
        EXPECT_EQ(row->loaded, c.loaded);
        EXPECT_EQ(row->friction, c.friction);
        EXPECT_EQ(row->bounciness, c.bounciness);
        EXPECT_EQ(row->friction_combine, c.friction_combine);
        EXPECT_EQ(row->bounce_combine, c.bounce_combine);
        // `TakeLog` drains the log, so each case counts only its own warning line.
        EXPECT_EQ(CountLines(TakeLog(), std::string("[KST_Physics2D] Fizik malzemesi okunamadi: ") + c.reference),
                  c.warnings);
    }
    // An empty reference and `none` both mean no material, id 0. So do a null app, a null
    // reference, and a path that climbs out of the asset folder.
    for (const char* none : {"", "none"}) EXPECT_EQ(PhysicsMaterial2D_Load(&app, none), 0);
    EXPECT_EQ(PhysicsMaterial2D_Load(&app, nullptr), 0);
    EXPECT_EQ(PhysicsMaterial2D_Load(nullptr, "Assets/Physics/Bos.kstphysmat"), 0);
    EXPECT_EQ(PhysicsMaterial2D_Load(&app, "Assets/../../etc/passwd"), 0);  // refused by the asset gate
}

// Loading keeps bounciness at 1.5; only saving clamps it into [0, 1], in the row as well as in the
// file. The file is a header line followed by one key and value per line.
TEST_F(MaterialTest, SavingBringsTheRowIntoRange) {
    const int id = PhysicsMaterial2D_Load(&app, "Assets/Physics/Top.kstphysmat");
    EXPECT_EQ(Row(id)->bounciness, 1.5f);
    ASSERT_EQ(PhysicsMaterial2D_Save(&app, id), 1);
    EXPECT_EQ(Row(id)->bounciness, 1.0f);
    EXPECT_EQ(Test_ReadText(folder / "Assets/Physics/Top.kstphysmat"),
              "KST_PHYSICS_MATERIAL2D 1\nfriction 0.4\nbounciness 1\nfriction_combine mean\nbounce_combine maximum\n");

    // A created row has no path, so a plain `Save` fails until `SaveAs` gives it one.
    const int made = PhysicsMaterial2D_Create(&app);
    PhysicsMaterial2DRow* row = PhysicsMaterial2D_Get(&app, made);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(PhysicsMaterial2D_Path(&app, made), nullptr);
    EXPECT_EQ(PhysicsMaterial2D_Save(&app, made), 0);
    row->friction = NAN;
    row->bounciness = -2;
    row->friction_combine = 9;
    row->bounce_combine = -1;
    // `SaveAs` clamps a NaN friction and a negative bounciness to 0, and resets out-of-range modes
    // to mean and maximum. It then binds the path, so loading that path returns the same id
    // instead of a new row.
    ASSERT_EQ(PhysicsMaterial2D_SaveAs(&app, made, "Assets/Physics/Yeni.kstphysmat"), 1);
    EXPECT_EQ(row->friction, 0.0f);
    EXPECT_EQ(row->bounciness, 0.0f);
    EXPECT_EQ(row->friction_combine, PHYSICS_COMBINE_MEAN);
    EXPECT_EQ(row->bounce_combine, PHYSICS_COMBINE_MAXIMUM);
    EXPECT_STREQ(PhysicsMaterial2D_Path(&app, made), "Assets/Physics/Yeni.kstphysmat");
    EXPECT_EQ(PhysicsMaterial2D_Load(&app, "Assets/Physics/Yeni.kstphysmat"), made);
    EXPECT_EQ(PhysicsMaterial2D_SaveAs(&app, made, ""), 0);
    EXPECT_EQ(PhysicsMaterial2D_SaveAs(&app, 99, "Assets/x.kstphysmat"), 0);
}

TEST_F(MaterialTest, SaveIsAtomicAndReportsFailure) {
    const int id = PhysicsMaterial2D_Load(&app, "Assets/Physics/Buz.kstphysmat");
    // The shared helper checks that the save is atomic and that it reports failure; the row must
    // still hold its loaded friction afterwards.
    Test_ExpectAtomicSave(folder / "Assets/Physics/Buz.kstphysmat", [&] { return PhysicsMaterial2D_Save(&app, id); });
    EXPECT_EQ(Row(id)->friction, 0.1f);  // a failed save leaves the row as it was
}

TEST_F(MaterialTest, CombineRules) {
    // Writes the row fields directly, skipping the range rules that saving applies.
    auto make = [&](float friction, int32_t friction_mode, float bounce, int32_t bounce_mode) {
        const int id = PhysicsMaterial2D_Create(&app);
        PhysicsMaterial2DRow* row = PhysicsMaterial2D_Get(&app, id);
        row->friction = friction;
        row->friction_combine = friction_mode;
        row->bounciness = bounce;
        row->bounce_combine = bounce_mode;
        return id;
    };
    const int average = make(0.2f, PHYSICS_COMBINE_AVERAGE, 0.1f, PHYSICS_COMBINE_MAXIMUM);
    const int minimum = make(0.8f, PHYSICS_COMBINE_MINIMUM, 0.3f, PHYSICS_COMBINE_MAXIMUM);
    const int mean_a = make(0.25f, PHYSICS_COMBINE_MEAN, 0.5f, PHYSICS_COMBINE_MAXIMUM);
    const int mean_b = make(0.64f, PHYSICS_COMBINE_MEAN, 0.2f, PHYSICS_COMBINE_MAXIMUM);
    const int multiply = make(0.5f, PHYSICS_COMBINE_MULTIPLY, 0.5f, PHYSICS_COMBINE_MULTIPLY);
    struct Case {
        const char* name;
        int a, b, default_material;
        float friction, bounciness;
    } cases[] = {
        {"minimum wins over average", average, minimum, 0, 0.2f, 0.3f},
        {"default modes", mean_a, mean_b, 0, sqrtf(0.25f * 0.64f), 0.5f},
        {"multiply against mean", multiply, mean_b, 0, 0.5f * 0.64f, 0.5f},
        {"no materials", 0, 0, 0, 0.4f, 0.0f},
        {"no material takes the default", 0, mean_a, mean_b, sqrtf(0.64f * 0.25f), 0.5f},
        {"an invalid id is the built-in, not the default", 77, mean_a, mean_b, sqrtf(0.4f * 0.25f), 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Zero here means there is no default material.
        Phys(&app)->rigid.default_material = c.default_material;
        float friction = -1, bounciness = -1;
        PhysicsMaterial2D_Combine(&app, c.a, c.b, &friction, &bounciness);
        EXPECT_FLOAT_EQ(friction, c.friction);
        EXPECT_FLOAT_EQ(bounciness, c.bounciness);
    }
    float friction = -1, bounciness = -1;
    // With no app, the built-in values come back; null outputs are simply not written.
    PhysicsMaterial2D_Combine(nullptr, 1, 2, &friction, &bounciness);
    EXPECT_EQ(friction, 0.4f);
    EXPECT_EQ(bounciness, 0.0f);
    PhysicsMaterial2D_Combine(&app, 1, 2, nullptr, nullptr);
}

TEST_F(MaterialTest, SettingsFileLoadsAndWritesTheDefaultMaterial) {
    const std::string path = Write("Physics2D.txt", "KST_PHYSICS2D 1\ndefault_material \"Assets/Physics/Buz.kstphysmat\"\n");
    // Loading the settings interns the named material as the default.
    ASSERT_EQ(Physics2D_LoadSettings(&app, path.c_str()), 1);
    const int id = Phys(&app)->rigid.default_material;
    EXPECT_STREQ(PhysicsMaterial2D_Path(&app, id), "Assets/Physics/Buz.kstphysmat");
    ASSERT_EQ(Physics2D_SaveSettings(&app, path.c_str()), 1);
    // Saving writes the default back as its guid reference rather than its path.
    EXPECT_NE(Test_ReadText(path).find("default_material \"guid:0123456789abcdef0123456789abcdef\"\n"),
              std::string::npos);
}

}  // namespace
