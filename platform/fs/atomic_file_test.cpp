/*
 * Exercises the file writer in a real folder and the two name makers on their own. Each fixture
 * test gets a fresh folder with a random name, removed with its contents afterwards, so tests
 * running side by side do not meet. Counting the folder's entries shows whether a temporary file
 * was left behind.
 */
#include "platform/fs/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace stdfs = std::filesystem;

class AtomicFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = stdfs::temp_directory_path() / ("korvanta-fs-" + platform::fs::RandomHexName(6));
    stdfs::create_directories(dir_);
  }
  void TearDown() override { stdfs::remove_all(dir_); }
  std::string Read(const stdfs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  size_t Entries() {
    // Counts direct entries only, names starting with a dot included, so a leftover ".tmp-" file
    // would show up while the contents of subfolders would not.
    return static_cast<size_t>(std::distance(stdfs::directory_iterator(dir_), {}));
  }
  stdfs::path dir_;
};

TEST_F(AtomicFile, WritesAndReplacesWholeFilesLeavingNoTemporaryName) {
  std::string path = (dir_ / "a.bin").string();
  // The length is given because the text starts with a NUL byte, at which a plain literal would
  // end.
  std::string bytes("\0\x89PNG", 5);
  ASSERT_TRUE(platform::fs::WriteFileAtomically(path, bytes).ok());
  EXPECT_EQ(Read(path), bytes);
  ASSERT_TRUE(platform::fs::WriteFileAtomically(path, "second").ok());
  EXPECT_EQ(Read(path), "second");
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(AtomicFile, FailureLeavesNothingBehind) {
  // The folder "no" does not exist, so the very first step fails and nothing is written.
  auto missing = platform::fs::WriteFileAtomically((dir_ / "no" / "a.bin").string(), "x");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().text().find("create"), std::string::npos) << missing.error().text();
  // A folder in the way: the rename fails after the bytes were written.
  stdfs::create_directories(dir_ / "taken" / "inner");
  auto blocked = platform::fs::WriteFileAtomically((dir_ / "taken").string(), "x");
  ASSERT_FALSE(blocked.ok());
  EXPECT_NE(blocked.error().text().find("rename"), std::string::npos) << blocked.error().text();
  EXPECT_EQ(Entries(), 1u);  // only the folder
}

TEST(RandomHexName, LowerCaseHexOfTheAskedLength) {
  std::string a = platform::fs::RandomHexName(), b = platform::fs::RandomHexName();
  EXPECT_EQ(a.size(), 32u);
  // Two equal names of 16 random bytes are too unlikely to disturb the test.
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(ContentHexName, TheStartOfTheContentsSha256) {
  // SHA-256("abc") = ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad
  EXPECT_EQ(platform::fs::ContentHexName("abc"), "ba7816bf8f01cfea414140de5dae2223");
  // Asking for fewer bytes gives a prefix of the longer name: 4 bytes are its first 8 digits.
  EXPECT_EQ(platform::fs::ContentHexName("abc", 4), "ba7816bf");
  EXPECT_NE(platform::fs::ContentHexName("abd"), platform::fs::ContentHexName("abc"));
}

}  // namespace
