#pragma once
// Checks for writers that must save through a temporary file: a save replaces
// the file instead of writing into it, a failed save leaves the old file
// whole, and no temporary file is ever left behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

// Makes every write of this process to a file fail while in scope, as a full
// disk would. Tests run as root, where a read-only folder stops nothing, so
// the file-size limit drops to zero and the signal for passing it is ignored.
class Test_FailingWrites {
public:
    Test_FailingWrites() {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = signal(SIGXFSZ, SIG_IGN);
        struct rlimit none = saved_;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~Test_FailingWrites() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previous_);
    }
    Test_FailingWrites(const Test_FailingWrites&) = delete;
    Test_FailingWrites& operator=(const Test_FailingWrites&) = delete;

private:
    struct rlimit saved_;
    void (*previous_)(int);
};

inline std::string Test_ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Temporary files ("*.tmp") in a folder.
inline int Test_TemporaryFiles(const std::filesystem::path& folder) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".tmp") count++;
    return count;
}

// `save` writes `path` and returns the writer's 1/0 result.
inline void Test_ExpectAtomicSave(const std::filesystem::path& path, const std::function<int()>& save) {
    namespace fs = std::filesystem;
    ASSERT_EQ(save(), 1) << path;
    const std::string saved = Test_ReadText(path);
    ASSERT_FALSE(saved.empty()) << path;
    // A second name for the file as it is: a writer that opened the target
    // for writing would change what it shows.
    const fs::path witness = path.string() + ".witness";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "stale";
    fs::remove(witness);
    fs::create_hard_link(path, witness);
    ASSERT_EQ(save(), 1) << path;
    EXPECT_EQ(Test_ReadText(path), saved) << path;
    EXPECT_EQ(Test_ReadText(witness), "stale") << path << ": written in place";
    fs::remove(witness);
    {
        Test_FailingWrites failing;
        EXPECT_EQ(save(), 0) << path;
    }
    EXPECT_EQ(Test_ReadText(path), saved) << path << ": a failed save changed the file";
    EXPECT_EQ(Test_TemporaryFiles(path.parent_path()), 0) << path;
}
