/*
 * Tests the data pack layer. PackWriter_Build or the hand-built BuildRaw lays out a header,
 * byte-substituted entry data and a sealed index, and the fixture writes the result as data.kstpak
 * inside a scratch Game_Data folder. KST_MountDataPack then makes the file calls (load, path info,
 * exists, enumerate) answer for that folder from the pack. A pack that cannot be mounted returns
 * -1 and writes its reason into the caller's buffer, while damage to one entry shows up only as a
 * logged load failure. Each fixture test collects log messages into g_log, and TearDown unmounts
 * before the folder is deleted. Inflate, the writer's name rules, SipHash and SplitMix64 are also
 * tested without the fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/file/file.h"
#include "core/log/log.h"
#include "core/pack/datapack.h"
#include "core/pack/pack_format.h"
#include "core/pack/pack_writer.h"
#include "core/pack/protect.h"
#include "tests/common/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Messages seen by CaptureLog, stored as the level and the text joined by one space. SetUp empties
// it, and tests check both its size and its exact lines.
std::vector<std::string> g_log;

// Log handler installed by SetUp. It ignores the user pointer and returns 0 after recording each
// message.
int CaptureLog(void*, int level, const char* message) {
    g_log.push_back(std::to_string(level) + " " + message);
    return 0;
}

// One index record, written as given (so tests can break the rules).
struct RawRecord {
    std::string name;
    std::string stored;   // plain bytes before scrambling
    // Written as given. For an uncompressed entry the mount rejects it unless it equals stored's
    // length. For a deflated entry the load fails unless inflating gives exactly this many bytes.
    uint32_t unpacked_size;
    // PACK_FLAG_DEFLATE marks stored as a deflate stream; 0 means stored is the content itself.
    uint32_t flags;
    // Per-entry value made with Tag() in cases that should load; 0 is used where the index is
    // expected to fail before any load.
    uint64_t tag;
    int64_t offset = -1;  // -1: where the data was placed
};

// Gives each test a fresh scratch folder with the pack path inside its Game_Data folder, and
// captures the log while the test runs.
class DataPack : public ::testing::Test {
protected:
    fs::path dir;
    fs::path data;
    std::string pack_path;

    void SetUp() override {
        dir = Test_ScratchDir("kst_pack_");
        data = dir / "Game_Data";
        fs::create_directories(data);
        pack_path = (data / "data.kstpak").string();
        g_log.clear();
        // Installed after clearing, so g_log holds only this test's messages.
        KST_SetLogHandler(CaptureLog, nullptr);
    }
    void TearDown() override {
        // Unmounting comes before the handler is removed and the files are deleted, so no pack
        // stays mounted into the next test.
        KST_UnmountDataPack();
        KST_SetLogHandler(nullptr, nullptr);
        fs::remove_all(dir);
    }

    void WriteBytes(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        // Overwrites any existing file, which lets tests rewrite pack_path between mounts.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string ReadBytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Builds an image through the real writer; if the writer refuses, the test fails and shows the
    // writer's error text.
    std::string Build(const std::vector<PackSourceFile>& files, uint64_t salt = 0x1234) {
        std::string image;
        char error[256];
        EXPECT_EQ(PackWriter_Build(files.data(), files.size(), salt, &image, error, sizeof error), 1) << error;
        return image;
    }

    // The buffer is filled with 'x' first, so error shows exactly what the mount wrote: an empty
    // string when there is no pack, or a reason when it fails. The tests use the result as 1 for
    // mounted, 0 for no pack and -1 for an unusable pack.
    int Mount(std::string* error = nullptr) {
        char buffer[1300];
        memset(buffer, 'x', sizeof buffer);
        int result = KST_MountDataPack(data.string().c_str(), buffer, sizeof buffer);
        if (error) *error = buffer;
        return result;
    }

    // The full mount error the tests expect: a fixed prefix, then the reason text, then the pack
    // path.
    std::string Expected(const char* reason) { return std::string("Oyunun veri paketi ") + reason + ": " + pack_path; }

    // A pack laid out from raw records with a correct seal.
    std::string BuildRaw(const std::vector<RawRecord>& records, uint64_t salt = 77, int64_t count = -1) {
        // Keys depend only on the salt, so they match what the mount derives from the salt written
        // in the header.
        PackKeys keys;
        Pack_DeriveKeys(salt, &keys);
        // The header is reserved as zeros and filled in last, once the index offset and size are
        // known; entry data starts right after it.
        std::string image(PACK_HEADER_SIZE, '\0');
        std::string index;
        for (const RawRecord& r : records) {
            uint64_t offset = image.size();
            // Each entry byte is scrambled through keys.table. The recorded offset is where the
            // bytes begin unless the record overrides it.
            for (unsigned char c : r.stored) image.push_back((char)keys.table[c]);
            if (r.offset >= 0) offset = (uint64_t)r.offset;
            // Fixed fields: a 2-byte name length at 0, then offset at 2, stored size at 10,
            // unpacked size at 14, flags at 18 and tag at 22. In the index the name goes between
            // the length and the rest of the fields.
            uint8_t f[PACK_RECORD_FIXED];
            Pack_WriteU16(f, (uint16_t)r.name.size());
            Pack_WriteU64(f + 2, offset);
            Pack_WriteU32(f + 10, (uint32_t)r.stored.size());
            Pack_WriteU32(f + 14, r.unpacked_size);
            Pack_WriteU32(f + 18, r.flags);
            Pack_WriteU64(f + 22, r.tag);
            index.append((const char*)f, 2);
            index += r.name;
            index.append((const char*)f + 2, PACK_RECORD_FIXED - 2);
        }
        // The seal is SipHash of the plain index under the derived seal keys. It is appended and
        // then scrambled along with the index, so the index size in the header counts these 8
        // bytes.
        uint8_t seal[8];
        Pack_WriteU64(seal, KST_SipHash24(keys.seal[0], keys.seal[1], index.data(), index.size()));
        index.append((const char*)seal, 8);
        uint64_t index_offset = image.size();
        for (unsigned char c : index) image.push_back((char)keys.table[c]);
        // Header fields: magic at 0, version 1 at 8, salt at 16, index offset at 24, index size at
        // 32 and record count at 36. A count of -1 means the real number of records is written.
        uint8_t* h = (uint8_t*)image.data();
        memcpy(h, kPackMagic, 8);
        Pack_WriteU32(h + 8, 1);
        Pack_WriteU64(h + 16, salt);
        Pack_WriteU64(h + 24, index_offset);
        Pack_WriteU32(h + 32, (uint32_t)index.size());
        Pack_WriteU32(h + 36, (uint32_t)(count >= 0 ? count : (int64_t)records.size()));
        return image;
    }

    // The tag an entry must carry for its content: SipHash under the same salt-derived seal keys,
    // so Tag(77, ...) only matches packs built with salt 77.
    static uint64_t Tag(uint64_t salt, const std::string& content) {
        PackKeys keys;
        Pack_DeriveKeys(salt, &keys);
        return KST_SipHash24(keys.seal[0], keys.seal[1], content.data(), content.size());
    }

    std::string Load(const std::string& relative, bool* found = nullptr) {
        // Starts at 99 so the check below catches a failed load that does not reset the length to
        // 0.
        uint64_t length = 99;
        char* bytes = (char*)KST_LoadFile((data.string() + "/" + relative).c_str(), &length);
        if (found) *found = bytes != nullptr;
        std::string text = bytes ? std::string(bytes, length) : "";
        if (bytes) {
            // A loaded file must end with a zero byte just past its length.
            EXPECT_EQ(bytes[length], 0);
        } else {
            EXPECT_EQ(length, 0u);
        }
        KST_FreeFile(bytes);
        return text;
    }
};

// Joins each callback's directory and file name with '|'. If enumeration fails, the result is the
// single entry '<failed>'. The directory is reported as the caller spelled it, with a trailing
// slash.
std::vector<std::string> List(const std::string& path) {
    std::vector<std::string> names;
    int ok = KST_EnumerateDirectory(
        path.c_str(),
        [](void* user, const char* dirname, const char* fname) {
            static_cast<std::vector<std::string>*>(user)->push_back(std::string(dirname) + "|" + fname);
            return (int)KST_ENUM_CONTINUE;
        },
        &names);
    if (!ok) names.push_back("<failed>");
    return names;
}

// The names mix case on purpose: 'a/B/c.txt' and 'a/b/d.txt' fold into one folder for both lookup
// and listing.
const std::vector<PackSourceFile> kGameFiles = {
    {"build.txt", "KST_BUILD 1\nscene \"Assets/Scenes/A.kstscene\"\n"},
    {"ProjectSettings/Player.txt", "KST_PLAYER 1\n" + std::string(4000, 'p')},  // compresses well
    {"Assets/Images/Hero.PNG", std::string("\x89PNG\x00\x01\x02\xff", 8)},        // too small to shrink
    {"Assets/Empty.txt", ""},
    {"a/b.txt", "b"},
    {"a/B/c.txt", "c"},
    {"a/b/d.txt", "d"},
};

}  // namespace

// A missing pack file returns 0, and so does a directory at the pack path. In both cases the error
// buffer is left empty, not given a reason. Null arguments also return 0.
TEST_F(DataPack, NoPackMeansLooseFiles) {
    EXPECT_EQ(Mount(), 0);
    EXPECT_FALSE(KST_DataPackMounted());
    fs::create_directories(data / "data.kstpak");
    std::string error;
    EXPECT_EQ(Mount(&error), 0);
    EXPECT_EQ(error, "");
    EXPECT_EQ(KST_MountDataPack(nullptr, nullptr, 0), 0);
}

TEST_F(DataPack, ServesTheDataFolderFromThePack) {
    WriteBytes(pack_path, Build(kGameFiles));
    WriteBytes(data / "loose.txt", "on disk only");
    WriteBytes(data / "build.txt", "loose copy");
    ASSERT_EQ(Mount(), 1);
    EXPECT_TRUE(KST_DataPackMounted());

    // The packed build.txt wins over the loose copy beside the pack.
    EXPECT_EQ(Load("build.txt"), kGameFiles[0].content);
    EXPECT_EQ(Load("projectsettings/PLAYER.TXT"), kGameFiles[1].content);  // ASCII case ignored
    EXPECT_EQ(Load("Assets\\Images\\hero.png"), kGameFiles[2].content);
    bool found = false;
    EXPECT_EQ(Load("Assets/Empty.txt", &found), "");
    EXPECT_TRUE(found);
    // Once a pack is mounted, the folder's contents come only from it: loose files and the pack
    // file itself are not found.
    EXPECT_EQ(Load("loose.txt", &found), "");  // beside the pack, but not in it
    EXPECT_FALSE(found);
    EXPECT_EQ(Load("data.kstpak", &found), "");
    EXPECT_FALSE(found);
    EXPECT_TRUE(g_log.empty());  // absent entries are silent

    KST_PathInfo info;
    ASSERT_EQ(KST_GetPathInfo((data / "ProjectSettings/Player.txt").c_str(), &info), 1);
    EXPECT_EQ(info.type, KST_PATHTYPE_FILE);
    EXPECT_EQ(info.size, kGameFiles[1].content.size());
    ASSERT_EQ(KST_GetPathInfo((data / "assets/images").c_str(), &info), 1);
    EXPECT_EQ(info.type, KST_PATHTYPE_DIRECTORY);
    EXPECT_EQ(KST_FileExists((data / "data.kstpak").c_str()), 0);
    EXPECT_EQ(KST_FileExists(data.c_str()), 1);  // the folder itself is on disk

    std::string d = data.string();
    // Listing order follows the lower-cased full names. 'a/b.txt' sorts before 'a/b/c.txt' because
    // '.' comes before '/', so b.txt is listed before the folder B.
    EXPECT_EQ(List(d + "/a"), (std::vector<std::string>{d + "/a/|b.txt", d + "/a/|B"}));
    EXPECT_EQ(List(d + "/A/b/"), (std::vector<std::string>{d + "/A/b/|c.txt", d + "/A/b/|d.txt"}));
    EXPECT_EQ(List(d), (std::vector<std::string>{d + "/|a", d + "/|Assets", d + "/|build.txt",
                                                 d + "/|ProjectSettings"}));
    EXPECT_EQ(List(d + "/nothing"), std::vector<std::string>{"<failed>"});

    // Packed files cannot be opened as streams; the call returns null and logs exactly one
    // message.
    EXPECT_EQ(KST_OpenFile((data / "build.txt").c_str(), "rb"), nullptr);
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_NE(g_log[0].find("KST_OpenFile ile acilamaz"), std::string::npos);
}

TEST_F(DataPack, EmptyPackMountsWithNothingInside) {
    // An empty pack still mounts, and the folder then lists nothing.
    WriteBytes(pack_path, Build({}));
    ASSERT_EQ(Mount(), 1);
    bool found = true;
    Load("build.txt", &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(List(data.string()), std::vector<std::string>{});
}

TEST_F(DataPack, UnusablePacksFailWithTheirReason) {
    struct Case {
        std::string bytes;
        const char* reason;
    };
    std::string good = Build(kGameFiles);
    std::string wrong_magic = good;
    wrong_magic[2] = 'X';
    std::string wrong_version = good;
    wrong_version[8] = 2;
    std::string index_outside = good;
    // The index size becomes the whole file's length, so index offset plus size runs past the end
    // of the file.
    Pack_WriteU32((uint8_t*)index_outside.data() + 32, (uint32_t)good.size());
    std::string tiny_index = good;
    // Seven bytes are fewer than the 8-byte seal that ends every index.
    Pack_WriteU32((uint8_t*)tiny_index.data() + 32, 7);
    std::string too_many = good;
    uint32_t index_size = Pack_ReadU32((const uint8_t*)good.data() + 32);
    // A count one higher than the index could hold if each record were only its 30 bytes of fixed
    // fields.
    Pack_WriteU32((uint8_t*)too_many.data() + 36, index_size / 30 + 1);
    // Dropping the last byte leaves the index shorter than its declared size.
    std::string truncated = good.substr(0, good.size() - 1);
    const Case cases[] = {
        {"", "okunamadi"},
        {good.substr(0, 39), "okunamadi"},
        {std::string("NOTAPACK") + std::string(32, '\0'), "taninmayan bicim"},
        {wrong_magic, "taninmayan bicim"},
        {wrong_version, "taninmayan bicim"},
        {index_outside, "dizin bozuk"},
        {tiny_index, "dizin bozuk"},
        {too_many, "dizin bozuk"},
        {truncated, "dizin bozuk"},
    };
    // Each case must return -1, report its own reason and leave nothing mounted.
    for (const Case& c : cases) {
        WriteBytes(pack_path, c.bytes);
        std::string error;
        EXPECT_EQ(Mount(&error), -1) << c.reason;
        EXPECT_EQ(error, Expected(c.reason));
        EXPECT_FALSE(KST_DataPackMounted());
    }
}

TEST_F(DataPack, AnyChangedIndexByteBreaksTheSeal) {
    std::string good = Build(kGameFiles);
    const uint64_t index_offset = Pack_ReadU64((const uint8_t*)good.data() + 24);
    // Every byte from the index offset to the end, seal included, is flipped one at a time.
    for (size_t at = index_offset; at < good.size(); ++at) {
        std::string bad = good;
        bad[at] = (char)(bad[at] ^ 0x01);
        WriteBytes(pack_path, bad);
        std::string error;
        ASSERT_EQ(Mount(&error), -1) << at;
        ASSERT_EQ(error, Expected("dizinin muhru tutmuyor")) << at;
    }
    // The salt enters the keys, so changing it breaks the seal too.
    std::string salted = good;
    // Byte 16 is the start of the salt field in the header.
    salted[16] ^= 0x40;
    WriteBytes(pack_path, salted);
    std::string error;
    EXPECT_EQ(Mount(&error), -1);
    EXPECT_EQ(error, Expected("dizinin muhru tutmuyor"));
}

TEST_F(DataPack, SealedButMalformedIndexes) {
    struct Case {
        const char* name;
        std::vector<RawRecord> records;
        int64_t count;
        const char* reason;
    };
    const std::string a = "alpha";
    // Each index below has a valid seal, so the mount must reject it for its contents. The cases
    // are names that differ only in case, an empty name, and an uncompressed size that differs
    // from the stored size. The rest are an offset inside the header, data that runs into the
    // index, and a header count that disagrees with the records.
    const Case cases[] = {
        {"duplicate names", {{"Assets/A.png", a, 5, 0, Tag(77, a)}, {"assets/a.png", a, 5, 0, Tag(77, a)}}, -1,
         "ayni ad iki kez"},
        {"empty name", {{"", a, 5, 0, 0}}, -1, "dizin bozuk"},
        {"sizes differ uncompressed", {{"x", a, 4, 0, 0}}, -1, "dizin bozuk"},
        {"offset in header", {{"x", a, 5, 0, 0, 39}}, -1, "dizin bozuk"},
        {"data past the index", {{"x", a, 5, 0, 0, 44}}, -1, "dizin bozuk"},
        {"fewer records than counted", {{"x", a, 5, 0, 0}}, 2, "dizin bozuk"},
        {"more records than counted", {{"x", a, 5, 0, 0}, {"y", a, 5, 0, 0}}, 1, "dizin bozuk"},
    };
    for (const Case& c : cases) {
        WriteBytes(pack_path, BuildRaw(c.records, 77, c.count));
        std::string error;
        EXPECT_EQ(Mount(&error), -1) << c.name;
        EXPECT_EQ(error, Expected(c.reason)) << c.name;
    }
}

TEST_F(DataPack, ADamagedEntryFailsAloneAndIsLogged) {
    std::string image = Build(kGameFiles);
    // Entries are laid out in lower-cased name order; the first is "a/b.txt".
    image[PACK_HEADER_SIZE] ^= 0x10;
    WriteBytes(pack_path, image);
    // The mount still succeeds, because the seal covers the index and not the entry data. The
    // damage appears only when a/b.txt is loaded: that load fails with one level-2 log line, and
    // the other entries still load.
    ASSERT_EQ(Mount(), 1);
    bool found = true;
    Load("a/b.txt", &found);
    EXPECT_FALSE(found);
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0], "2 Veri paketindeki dosya okunamadi ya da bozuk: a/b.txt");
    EXPECT_EQ(Load("a/B/c.txt"), "c");
    EXPECT_EQ(Load("ProjectSettings/Player.txt"), kGameFiles[1].content);
    EXPECT_TRUE(KST_DataPackMounted());
}

TEST_F(DataPack, CompressedEntriesMustInflateToTheirSize) {
    const std::string content(3000, 'z');
    std::string image = Build({{"big.txt", content}}, 77);
    const uint8_t* base = (const uint8_t*)image.data();
    // With a single entry, the stored bytes run from the end of the header to the index offset.
    const uint32_t stored = (uint32_t)(Pack_ReadU64(base + 24) - PACK_HEADER_SIZE);
    ASSERT_LT(stored, content.size());  // it was deflated
    PackKeys keys;
    Pack_DeriveKeys(77, &keys);
    std::string deflated;
    // keys.inverse undoes the byte substitution, recovering the deflate stream so it can be packed
    // again with chosen sizes.
    for (uint32_t i = 0; i < stored; ++i) deflated.push_back((char)keys.inverse[base[PACK_HEADER_SIZE + i]]);

    struct Case {
        uint32_t unpacked_size;
        bool loads;
    };
    // Each of these packs mounts, but only the exact size loads. One byte short, one byte over or
    // a huge size makes the load fail with one log line.
    for (Case c : {Case{3000, true}, Case{2999, false}, Case{3001, false}, Case{0xFFFFFFF0u, false}}) {
        g_log.clear();
        WriteBytes(pack_path, BuildRaw({{"big.txt", deflated, c.unpacked_size, PACK_FLAG_DEFLATE, Tag(77, content)}}));
        ASSERT_EQ(Mount(), 1);
        bool found = false;
        EXPECT_EQ(Load("big.txt", &found), c.loads ? content : "");
        EXPECT_EQ(found, c.loads) << c.unpacked_size;
        EXPECT_EQ(g_log.size(), c.loads ? 0u : 1u);
    }
}

TEST_F(DataPack, RemountReplacesThePreviousPack) {
    WriteBytes(pack_path, Build({{"one.txt", "1"}}));
    ASSERT_EQ(Mount(), 1);
    WriteBytes(pack_path, "garbage");
    std::string error;
    EXPECT_EQ(Mount(&error), -1);
    EXPECT_FALSE(KST_DataPackMounted());  // a failed mount leaves nothing mounted
    // Nothing is left mounted, so unmounting returns 0.
    EXPECT_EQ(KST_UnmountDataPack(), 0);
}

TEST(Inflate, RejectsBadInputAndShortDestinations) {
    const std::string content = "hello hello hello hello hello hello";
    std::string image;
    PackSourceFile file{"x", content};
    ASSERT_EQ(PackWriter_Build(&file, 1, 5, &image, nullptr, 0), 1);
    const uint8_t* base = (const uint8_t*)image.data();
    const uint32_t stored = (uint32_t)(Pack_ReadU64(base + 24) - PACK_HEADER_SIZE);
    PackKeys keys;
    Pack_DeriveKeys(5, &keys);
    std::vector<uint8_t> deflated;
    for (uint32_t i = 0; i < stored; ++i) deflated.push_back(keys.inverse[base[PACK_HEADER_SIZE + i]]);

    // The destination is exactly the content's size; one byte less, or a truncated input, must
    // return -1.
    std::vector<char> out(content.size());
    EXPECT_EQ(KST_Inflate(deflated.data(), (int64_t)deflated.size(), out.data(), (int64_t)out.size()),
              (int64_t)content.size());
    EXPECT_EQ(std::string(out.data(), out.size()), content);
    EXPECT_EQ(KST_Inflate(deflated.data(), (int64_t)deflated.size(), out.data(), (int64_t)out.size() - 1), -1);
    EXPECT_EQ(KST_Inflate(deflated.data(), (int64_t)deflated.size() - 1, out.data(), (int64_t)out.size()), -1);
    EXPECT_EQ(KST_Inflate(nullptr, 1, out.data(), 1), -1);
    // A source length of 2^31 is refused.
    EXPECT_EQ(KST_Inflate(deflated.data(), (int64_t)1 << 31, out.data(), 1), -1);
    const uint8_t junk[] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(KST_Inflate(junk, sizeof junk, out.data(), (int64_t)out.size()), -1);
}

TEST(PackWriter, RefusesNamesThePlayerWouldRefuse) {
    std::string image;
    char error[128];
    PackSourceFile twins[] = {{"Assets/A.png", "1"}, {"assets/a.png", "2"}};
    EXPECT_EQ(PackWriter_Build(twins, 2, 1, &image, error, sizeof error), 0);
    // Names that match apart from case are refused, and the message gives the second file's name
    // as it was written.
    EXPECT_STREQ(error, "ayni ad iki kez: assets/a.png");
    PackSourceFile unnamed{"", "x"};
    EXPECT_EQ(PackWriter_Build(&unnamed, 1, 1, &image, error, sizeof error), 0);
}

TEST(SipHash, MatchesTheReferenceVectors) {
    // Key 00..0f, messages 00, 00 01, ... from the algorithm's published vectors.
    const uint64_t k0 = 0x0706050403020100ull, k1 = 0x0f0e0d0c0b0a0908ull;
    uint8_t message[64];
    for (int i = 0; i < 64; ++i) message[i] = (uint8_t)i;
    EXPECT_EQ(KST_SipHash24(k0, k1, message, 0), 0x726fdb47dd0e0e31ull);
    EXPECT_EQ(KST_SipHash24(k0, k1, message, 1), 0x74f839c593dc67fdull);
    EXPECT_EQ(KST_SipHash24(k0, k1, message, 8), 0x93f5f5799a932462ull);
    EXPECT_EQ(KST_SipHash24(k0, k1, message, 15), 0xa129ca6149be45e5ull);
    // A message given in two parts hashes as the whole, wherever it is cut.
    for (size_t length = 0; length <= sizeof message; ++length) {
        for (size_t cut = 0; cut <= length; ++cut) {
            ASSERT_EQ(KST_SipHash24Pair(k0, k1, message, cut, message + cut, length - cut),
                      KST_SipHash24(k0, k1, message, length))
                << length << " bytes cut at " << cut;
        }
    }
    // Starting from a zero state, SplitMix64 must return this value first.
    uint64_t state = 0;
    EXPECT_EQ(KST_SplitMix64Next(&state), 0xe220a8397b1dcdafull);
}
