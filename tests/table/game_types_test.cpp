// The game's component types: ids, descriptors, hooks and the table's
// first update.
#include <cstring>

#include "game/table/capture/cekim.h"
#include "game/table/karo/karo_dunya.h"
#include "game/table/masa.h"
#include "game/table/remote/match/yerel_mac.h"
#include "game/table/site/site_mac.h"
#include "table_fixture.h"
#include "world/types/type_registry.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

TEST_F(TableWorld, RegistersAfterTheEngineTypesWithTheExpectedIds) {
    CaptureStderr();
    Game_RegisterTypes(&app);
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(Type_Find(&app, "Cekim"), CEKIM_TIPI);
    EXPECT_EQ(Type_Find(&app, "KaroDunya"), KARODUNYA_TIPI);
    EXPECT_EQ(Type_Find(&app, "Masa"), MASA_TIPI);

    // Records, alignment and the one reflected field each type shows first.
    struct Expected {
        int32_t type;
        size_t size, alignment;
        std::vector<std::pair<std::string, uint64_t>> fields;
    };
    const Expected table[] = {
        {CEKIM_TIPI, sizeof(Cekim), alignof(Cekim), {{"varsayilan_kare", 0}}},
        {KARODUNYA_TIPI, sizeof(KaroDunya), 8, {{"adim_sn", 0}, {"bekleme_sn", 4}}},
        {MASA_TIPI, sizeof(Masa), 8, {{"bot_bekleme", 0}}},
    };
    for (const Expected& e : table) {
        const KST_TypeDesc* d = Type_Get(&app, e.type);
        ASSERT_NE(d, nullptr);
        SCOPED_TRACE(d->name);
        EXPECT_EQ(d->size, e.size);
        EXPECT_EQ(d->alignment, e.alignment);
        EXPECT_EQ(d->multiple, 0u);
        EXPECT_EQ(d->parallel, 0u);
        ASSERT_EQ(d->field_count, int32_t(e.fields.size()));
        for (size_t i = 0; i < e.fields.size(); i++) {
            EXPECT_EQ(d->fields[i].name, e.fields[i].first);
            EXPECT_EQ(d->fields[i].offset, e.fields[i].second);
        }
        EXPECT_NE(d->Update, nullptr);
    }
    EXPECT_EQ(Type_Get(&app, CEKIM_TIPI)->OnAdd, nullptr);
    EXPECT_EQ(Type_Get(&app, KARODUNYA_TIPI)->OnRemove, nullptr);
    EXPECT_NE(Type_Get(&app, MASA_TIPI)->OnRemove, nullptr);
    // The table state starts on the next 8-byte boundary after bot_bekleme.
    EXPECT_EQ(offsetof(Masa, masa), 8u);
}

TEST_F(TableWorld, OneMoreEngineTypeReportsAllThreeAndTheStartGoesOn) {
    static const KST_TypeDesc extra = {"Fazladan", 4, 4};
    ASSERT_EQ(Type_Register(&app, &extra), 92);
    CaptureStderr();
    Game_RegisterTypes(&app);
    EXPECT_EQ(GetCapturedStderr(),
              "[Game] 'Cekim' tipi beklenen numarayla kaydedilemedi.\n"
              "[Game] 'KaroDunya' tipi beklenen numarayla kaydedilemedi.\n"
              "[Game] 'Masa' tipi beklenen numarayla kaydedilemedi.\n");
    EXPECT_EQ(Type_Find(&app, "Masa"), 95);
}

TEST_F(TableWorld, AddSetsTheBotDelayAndTheFirstUpdateKeepsTheScenesValue) {
    Game_RegisterTypes(&app);
    Entity e = Entity_Create(&app);
    Masa* masa = static_cast<Masa*>(Component_Add(&app, e, MASA_TIPI));
    ASSERT_NE(masa, nullptr);
    EXPECT_FLOAT_EQ(masa->bot_bekleme, 0.45f);
    EXPECT_EQ(static_cast<KaroDunya*>(Component_Add(&app, e, KARODUNYA_TIPI))->bekleme_sn, 0.7f);

    masa->bot_bekleme = 1.25f;        // as a scene would set it
    masa->masa.lobi_kipi = 7;         // state left over: the set-up zeroes it
    setenv("QND_TOHUM", "77", 1);
    World_Update(&app);
    masa = static_cast<Masa*>(Component_Get(&app, e, MASA_TIPI));
    EXPECT_FLOAT_EQ(masa->bot_bekleme, 1.25f);
    const MasaDurumu& m = masa->masa;
    EXPECT_EQ(m.kuruldu, 1);
    EXPECT_EQ(m.kip, MASA_KIP_KURULUM);
    EXPECT_EQ(m.lobi_kipi, 0);
    EXPECT_EQ(m.oyuncu_sayisi, 2);
    const uint8_t heroes[6] = {0, 1, 0, 1, 0, 1}, bots[6] = {0, 1, 1, 1, 1, 1};
    EXPECT_EQ(memcmp(m.kahramanlar, heroes, 6), 0);
    EXPECT_EQ(memcmp(m.botlar, bots, 6), 0);
    EXPECT_EQ(m.tohum, 77u);
    EXPECT_EQ(m.secili, -1);
    EXPECT_EQ(m.lobi_saniye, 60);
    EXPECT_EQ(m.otobaslat_sayaci, -1.0f);
    EXPECT_FLOAT_EQ(m.bot_adim_sn, 0.06f);

    // A later frame does not set the table up again.
    masa->masa.oyuncu_sayisi = 3;
    World_Update(&app);
    EXPECT_EQ(static_cast<Masa*>(Component_Get(&app, e, MASA_TIPI))->masa.oyuncu_sayisi, 3);
}

// The rules-program match is a real (empty) record; the site match and the
// login panel, whose code comes later, are plain heap blocks here. The
// sanitizer build catches a double release or a leak.
TEST_F(TableWorld, RemovingATableReleasesItsMatchesOnce) {
    Game_RegisterTypes(&app);
    struct Case {
        const char* name;
        bool same;  // the match being played is the site match
    };
    for (Case c : {Case{"site match played", true}, Case{"rules-program match beside a site match", false}}) {
        SCOPED_TRACE(c.name);
        Entity e = Entity_Create(&app);
        Masa* masa = static_cast<Masa*>(Component_Add(&app, e, MASA_TIPI));
        masa->masa.site_maci = static_cast<SiteMac*>(calloc(1, sizeof(SiteMac)));
        SiteMac_Kur(masa->masa.site_maci, &app);
        masa->masa.mac = c.same ? static_cast<void*>(masa->masa.site_maci) : calloc(1, sizeof(YerelMac));
        masa->masa.giris_paneli = malloc(16);
        Component_Remove(&app, e, MASA_TIPI);
        EXPECT_FALSE(Component_Has(&app, e, MASA_TIPI));
    }
    // A table that never played has nothing to release.
    Entity e = Entity_Create(&app);
    Component_Add(&app, e, MASA_TIPI);
    Component_Remove(&app, e, MASA_TIPI);
}
