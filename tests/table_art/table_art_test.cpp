// Running the table art generator again gives exactly the committed files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/common/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Reads the file as raw bytes, so line endings and image data are compared exactly as stored.
std::string Oku(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(TableArt, RegeneratesTheCommittedArtByteForByte) {
    fs::path cikti = Test_ScratchDir("kst_table_art_");
    // Both paths are quoted so the shell keeps a path with spaces as one argument.
    std::string komut = std::string("\"") + TABLE_ART_EXE + "\" \"" + cikti.string() + "\"";
    ASSERT_EQ(std::system(komut.c_str()), 0) << komut;

    fs::path veri = fs::path(KST_TEST_SOURCE_DIR) / "game" / "data";
    int dosyalar = 0;
    // Only files the run produced are walked and checked against the data folder.
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(cikti)) {
        if (!e.is_regular_file()) continue;
        // A path relative to the scratch root, such as Assets/Art/kiyi/masa.jpg, names the same
        // file under the data folder.
        fs::path goreli = fs::relative(e.path(), cikti);
        SCOPED_TRACE(goreli.string());
        // ASSERT ends the test at the first generated file with no committed counterpart.
        ASSERT_TRUE(fs::exists(veri / goreli)) << "not committed";
        EXPECT_TRUE(Oku(e.path()) == Oku(veri / goreli)) << "differs from the committed file";
        dosyalar++;
    }
    // Every image the table loads came out of this run.
    for (const char* yol : {"Assets/Art/kiyi/masa.jpg", "Assets/Art/piksel/simgeler.png",
                            "Assets/Art/piksel/kartlar.png", "Assets/Art/piksel/esyalar.png",
                            "Assets/Art/piksel/portre_nisanci.png", "Assets/Art/piksel/portre_dev.png",
                            "Assets/Art/pul/pul_korsan.png", "Assets/Art/pul/pul_dev.png",
                            "Assets/Art/kahraman/nisanci.png", "Assets/Art/kahraman/dev.png"})
        EXPECT_TRUE(fs::exists(cikti / yol)) << yol;
    // Stops a run that wrote nothing from passing, since the loop would then check no files.
    EXPECT_GT(dosyalar, 0);
    // Reached only if no ASSERT failed; an earlier failure returns and leaves the scratch
    // directory behind.
    fs::remove_all(cikti);
}

}  // namespace
