// The table's canvas mapping, switches, direct starts and file writing.
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/rules/kural.h"
#include "game/table/flow/masa_akis.h"
#include "game/table/flow/masa_anahtarlar.h"
#include "game/table/masa.h"
#include "table_fixture.h"
#include "tests/common/scratch_dir.h"

namespace fs = std::filesystem;

TEST(TableCanvas, LetterboxesTheCanvasCentred) {
    struct Case {
        int w, h;
        float scale, ox, oy;
    };
    // The scale is the smaller of w/1280 and h/720, and the offsets centre the scaled canvas. For
    // 1920x1200 the ratios are 1.5 and about 1.67, so the scale is 1.5 and oy = (1200 − 1080) / 2
    // = 60. When the sizes give no positive scale, it falls back to 1: for -5x300, ox = (-5 −
    // 1280) / 2 = -642.5 and oy = (300 − 720) / 2 = -210.
    const Case cases[] = {
        {1280, 720, 1, 0, 0},
        {1920, 1080, 1.5f, 0, 0},
        {1920, 1200, 1.5f, 0, 60},      // taller: bars above and below
        {2560, 1080, 1.5f, 320, 0},     // wider: bars left and right
        {640, 720, 0.5f, 0, 180},
        {0, 0, 1, -640, -360},          // minimised
        {-5, 300, 1, -642.5f, -210},    // nonsense sizes keep a usable scale
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        TuvalEsleme e = Masa_TuvalEsle(c.w, c.h);
        EXPECT_FLOAT_EQ(e.olcek, c.scale);
        EXPECT_FLOAT_EQ(e.ox, c.ox);
        EXPECT_FLOAT_EQ(e.oy, c.oy);
    }
}

// MasaDurumu comes zeroed from calloc. Read clears every switch, zeroes the state again and sets
// only the given variables before Masa_AnahtarlariOku, so each read sees nothing left from an
// earlier one.
class TableSwitches : public ::testing::Test {
protected:
    MasaDurumu* m = nullptr;
    MasaAnahtarlari a{};
    void SetUp() override {
        ClearTableSwitches();
        m = static_cast<MasaDurumu*>(calloc(1, sizeof(MasaDurumu)));
    }
    void TearDown() override {
        free(m);
        ClearTableSwitches();
    }
    void Read(std::initializer_list<std::pair<const char*, const char*>> env) {
        ClearTableSwitches();
        memset(m, 0, sizeof *m);
        for (auto& [name, value] : env) setenv(name, value, 1);
        Masa_AnahtarlariOku(m, &a);
    }
};

static std::string PlayerFolder() {
    char exe[4096];
    // readlink writes no terminator, so one byte is held back for it. On failure n is -1 and the
    // terminator goes at 0, leaving an empty path.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = 0;
    return fs::path(exe).parent_path().string();
}

TEST_F(TableSwitches, NumbersClampAndOddValuesReadAsZero) {
    struct Case {
        const char* name;
        const char* value;
        float bot_step;
        int camera;
    };
    // QND_BOT_SN clamps 9 to 5 and -1 to 0, reads the leading number of "0.5s", reads unreadable
    // text as 0, and falls back to 0.06 when empty. QND_KAMERA gives 1 for -3, 0 and "x", gives 3
    // for 2, 7 and an overflowing number, and gives 0 when empty.
    const Case cases[] = {
        {"QND_BOT_SN", "9", 5, 0},      {"QND_BOT_SN", "-1", 0, 0},   {"QND_BOT_SN", "0.5s", 0.5f, 0},
        {"QND_BOT_SN", "abc", 0, 0},    {"QND_BOT_SN", "nan", 0, 0},  {"QND_BOT_SN", "", 0.06f, 0},
        {"QND_KAMERA", "-3", 0.06f, 1}, {"QND_KAMERA", "0", 0.06f, 1}, {"QND_KAMERA", "2", 0.06f, 3},
        {"QND_KAMERA", "7", 0.06f, 3},  {"QND_KAMERA", "x", 0.06f, 1}, {"QND_KAMERA", "99999999999", 0.06f, 3},
        {"QND_KAMERA", "", 0.06f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        Read({{c.name, c.value}});
        EXPECT_FLOAT_EQ(m->bot_adim_sn, c.bot_step);
        EXPECT_EQ(m->kamera_baslangic, c.camera);
    }
}

TEST_F(TableSwitches, SeedFlagsAndModes) {
    // Only the leading digits of "4000000000x" are read. That value is above INT32_MAX but fits in
    // the unsigned seed. QND_TIKLA=2 sets tikla to 1.
    Read({{"QND_TOHUM", "4000000000x"}, {"QND_FARE", "0"}, {"QND_TIKLA", "2"}});
    EXPECT_EQ(m->tohum, 4000000000u);
    EXPECT_EQ(m->faresiz, 1);
    EXPECT_EQ(m->tikla, 1);
    Read({{"QND_TOHUM", "-5"}, {"QND_FARE", "1"}, {"QND_TIKLA", "0"}});
    EXPECT_EQ(m->tohum, 0u);
    EXPECT_EQ(m->faresiz, 0);
    EXPECT_EQ(m->tikla, 0);
    // An out-of-range seed clamps to UINT32_MAX. "fare" reads as 0, which switches the pointer
    // off.
    Read({{"QND_TOHUM", "99999999999"}, {"QND_FARE", "fare"}});
    EXPECT_EQ(m->tohum, UINT32_MAX);
    EXPECT_EQ(m->faresiz, 1);  // any value that reads as 0
    Read({});
    // With no seed given, the seed follows the current time; five seconds of slack covers a slow
    // run.
    EXPECT_NEAR(double(m->tohum), double(time(nullptr)), 5.0);
    EXPECT_EQ(m->faresiz, 0);

    struct Decide {
        const char* value;
        const char* autopilot;
        int until, path, card;
    };
    // "yol" and "kart" each set karara_dek plus their own flag, "3" sets karara_dek alone, and "0"
    // or an unknown word sets none. With QND_OTOPILOT=1, "yol" keeps the path flag but karara_dek
    // reads 0.
    for (const Decide& d : {Decide{"yol", "0", 1, 1, 0}, Decide{"kart", "", 1, 0, 1}, Decide{"3", "", 1, 0, 0},
                            Decide{"0", "", 0, 0, 0}, Decide{"herhangi", "", 0, 0, 0},
                            Decide{"yol", "1", 0, 1, 0}}) {
        SCOPED_TRACE(std::string("QND_KARARA_DEK=") + d.value + " QND_OTOPILOT=" + d.autopilot);
        Read({{"QND_KARARA_DEK", d.value}, {"QND_OTOPILOT", d.autopilot}});
        EXPECT_EQ(m->karara_dek, d.until);
        EXPECT_EQ(m->karara_dek_yol, d.path);
        EXPECT_EQ(m->karara_dek_kart, d.card);
    }

    // With QND_LOBI=3, QND_SITE_OTO "katil" gives 2 and "kur" gives 1. A site hero of 1 is kept,
    // while 5 falls back to 0.
    Read({{"QND_LOBI", "3"}, {"QND_SITE_OTO", "katil"}, {"QND_SITE_KAHRAMAN", "1"},
          {"QND_SITE_KOD_DOSYA", "/tmp/oda"}});
    EXPECT_EQ(a.lobi, 3);
    EXPECT_EQ(m->site_oto, 2);
    EXPECT_EQ(m->site_kahramani, 1);
    EXPECT_STREQ(m->kod_dosyasi, "/tmp/oda");
    Read({{"QND_LOBI", "3"}, {"QND_SITE_OTO", "kur"}, {"QND_SITE_KAHRAMAN", "5"}});
    EXPECT_EQ(m->site_oto, 1);
    EXPECT_EQ(m->site_kahramani, 0);
    // The site switches belong to the site lobby only.
    Read({{"QND_LOBI", "1"}, {"QND_SITE_OTO", "kur"}, {"QND_SITE_KOD_DOSYA", "/tmp/oda"}});
    EXPECT_EQ(m->site_oto, 0);
    EXPECT_STREQ(m->kod_dosyasi, "");
    // An unknown QND_SITE_OTO word gives 0. A 300-character code file path is refused whole rather
    // than shortened.
    Read({{"QND_LOBI", "3"}, {"QND_SITE_OTO", "acik"}, {"QND_SITE_KOD_DOSYA", std::string(300, 'k').c_str()}});
    EXPECT_EQ(m->site_oto, 0);
    EXPECT_STREQ(m->kod_dosyasi, "");  // too long: refused rather than cut to another file
}

TEST_F(TableSwitches, RulesProgramPath) {
    // "1" means the quendra-kural program in the running executable's folder, and any other value
    // is the path itself. A 600-character value leaves the path empty but still sets uzak_var.
    const std::string beside = PlayerFolder() + "/quendra-kural";
    const std::string too_long(600, 'p');
    struct Case {
        const char* value;
        std::string path;
        int given;
    };
    const Case cases[] = {
        {"1", beside, 1},
        {"2", "2", 1},
        {"/opt/kural", "/opt/kural", 1},
        {too_long.c_str(), "", 1},  // never cut to a path that names another program
        {"", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("QND_UZAK=") + c.value);
        Read({{"QND_UZAK", c.value}});
        EXPECT_EQ(std::string(m->kural_yolu), c.path);
        EXPECT_EQ(m->uzak_var, c.given);
    }
    // 511 characters plus the terminator exactly fill the 512-byte buffer and succeed. One more
    // returns 0 and empties out.
    std::string exact(511, 'q');
    char out[512];
    EXPECT_EQ(Masa_KuralYolu(exact.c_str(), out, sizeof out), 1);
    EXPECT_EQ(Masa_KuralYolu((exact + "q").c_str(), out, sizeof out), 0);
    EXPECT_STREQ(out, "");
}

TEST_F(TableSwitches, DirectStartSeats) {
    struct Case {
        std::initializer_list<std::pair<const char*, const char*>> env;
        int seats;
        uint8_t bots[6];
    };
    const Case cases[] = {
        {{{"QND_OTOPILOT", "1"}}, 4, {0, 1, 1, 1, 1, 1}},
        {{{"QND_OTOPILOT", "1"}, {"QND_OYUNCU", "9"}, {"QND_INSAN", "3"}}, 4, {0, 1, 1, 1, 1, 1}},
        {{{"QND_BASLA", "1"}}, 2, {0, 1, 1, 1, 1, 1}},
        {{{"QND_BASLA", "1"}, {"QND_OYUNCU", "1"}, {"QND_INSAN", "2"}}, 2, {0, 0, 1, 1, 1, 1}},
        {{{"QND_BASLA", "1"}, {"QND_OYUNCU", "3"}, {"QND_INSAN", "0"}}, 3, {1, 1, 1, 1, 1, 1}},
        {{{"QND_KARARA_DEK", "kart"}, {"QND_INSAN", "-4"}}, 2, {1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        Read(c.env);
        // Before each call, seat 0 is a person and seats 1 to 5 are bots. Autopilot gives four
        // seats whatever QND_OYUNCU says. A one-player start still gets two seats. QND_INSAN=2
        // makes seats 0 and 1 persons, while 0 or a negative count leaves every seat a bot.
        m->botlar[0] = 0;
        for (int i = 1; i < 6; i++) m->botlar[i] = 1;
        Masa_DogrudanKoltuklar(m, &a);
        EXPECT_EQ(m->oyuncu_sayisi, c.seats);
        EXPECT_EQ(memcmp(m->botlar, c.bots, 6), 0) << int(m->botlar[0]) << int(m->botlar[1]) << int(m->botlar[2]);
    }
}

TEST_F(TableSwitches, CardsForSeatZeroStopAtAFullHand) {
    KuralAyar ayar;
    Kural_VarsayilanAyar(&ayar);
    const uint8_t heroes[2] = {0, 1};
    // Seed 7, two players, heroes 0 and 1. The new game has to leave seat 0 below KURAL_EL_SINIRI
    // for the deal to be seen.
    ASSERT_EQ(Kural_Yeni(&m->durum, &ayar, 7, 2, heroes), 1);
    KuralOyuncu& p = m->durum.oyuncu[0];
    const int held = p.el_sayisi;
    ASSERT_LT(held, KURAL_EL_SINIRI);
    uint8_t before[KURAL_EL_SINIRI];
    memcpy(before, p.el, sizeof before);
    // Asking for 20 cards stops at the hand limit. The cards already held stay in place, and each
    // added slot gets the next card number from 1, so if 5 were held, slot 5 would get card 1.
    // Seat 1's hand is left untouched.
    Masa_ElVer(m, 20);
    ASSERT_EQ(p.el_sayisi, KURAL_EL_SINIRI);
    EXPECT_EQ(memcmp(p.el, before, size_t(held)), 0);
    for (int i = held; i < KURAL_EL_SINIRI; i++) EXPECT_EQ(p.el[i], i - held + 1);
    EXPECT_EQ(m->durum.oyuncu[1].el_sayisi, ayar.baslangic_el);
}

TEST_F(TableWorld, AutopilotStartLogsItsSeatsAndStep) {
    Game_RegisterTypes(&app);
    setenv("QND_OTOPILOT", "1", 1);
    setenv("QND_OYUNCU", "9", 1);
    setenv("QND_BOT_SN", "0.25", 1);
    LogCapture log;
    Entity e = Entity_Create(&app);
    Component_Add(&app, e, MASA_TIPI);
    World_Update(&app);
    // LogCapture prefixes each line with its level, hence the leading "0 ". QND_OYUNCU=9 is
    // overridden to four seats under autopilot.
    EXPECT_EQ(log.Count("0 Masa: otopilot, 4 oyuncu, botun adımı 0.25 sn"), 1);
    const MasaDurumu& m = static_cast<Masa*>(Component_Get(&app, e, MASA_TIPI))->masa;
    EXPECT_EQ(m.oyuncu_sayisi, 4);
    EXPECT_EQ(m.otopilot, 1);
}

TEST(TableFiles, WritesWholeFilesOrReportsFailure) {
    fs::path dir = Test_ScratchDir("kst_table_write_");
    fs::path file = dir / "oda.txt";
    // dosyaya_yaz returns 1 after a whole write. A second write replaces the file entirely, and no
    // .tmp file is left in the folder.
    ASSERT_EQ(dosyaya_yaz(file.c_str(), "ABCD-1234"), 1);
    EXPECT_EQ(ReadAll(file), "ABCD-1234");
    ASSERT_EQ(dosyaya_yaz(file.c_str(), "XY"), 1);  // replaced whole, nothing of the old text left
    EXPECT_EQ(ReadAll(file), "XY");
    EXPECT_FALSE(fs::exists(dir / "oda.txt.tmp"));
    // The code files are this user's alone, and a link planted at the old
    // fixed temporary name is not written through.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // A link placed at oda.txt.tmp is not followed: the write still lands in oda.txt, and the
    // linked file keeps its text.
    fs::path victim = dir / "baska.txt";
    std::ofstream(victim) << "dokunma";
    fs::create_symlink(victim, dir / "oda.txt.tmp");
    ASSERT_EQ(dosyaya_yaz(file.c_str(), "ZW"), 1);
    EXPECT_EQ(ReadAll(file), "ZW");
    EXPECT_EQ(ReadAll(victim), "dokunma");

    // A missing folder, a null path and a 5000-character path each return 0.
    EXPECT_EQ(dosyaya_yaz((dir / "yok" / "oda.txt").c_str(), "X"), 0);
    EXPECT_EQ(dosyaya_yaz(nullptr, "X"), 0);
    EXPECT_EQ(dosyaya_yaz(std::string(5000, 'd').c_str(), "X"), 0);
    fs::remove_all(dir);
}
