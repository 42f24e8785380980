// The simulated PC's DOS file services as DOS gives them: a rename that
// never replaces, a delete of what is not there refused, a full disk's
// short write.
#include <gtest/gtest.h>

#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/sim/machine.h"
#include "tests/support/tempdir.h"

namespace {

class DosFiles : public ::testing::Test {
protected:
    void SetUp() override { machine_.diskRoot = disk_.Path(); }
    TempDir disk_;
    sim::Machine machine_;
};

TEST_F(DosFiles, RenameNeverReplacesAFile) {
    disk_.Write("A.TXT", "a");
    disk_.Write("B.TXT", "b");
    EXPECT_EQ(-1, DosRenameFile("A.TXT", "B.TXT"));
    EXPECT_EQ("a", disk_.Read("A.TXT"));
    EXPECT_EQ("b", disk_.Read("B.TXT"));
    EXPECT_EQ(-1, DosRenameFile("MISSING.TXT", "C.TXT"));
    EXPECT_EQ(0, DosRenameFile("A.TXT", "C.TXT"));
    EXPECT_FALSE(disk_.Exists("A.TXT"));
    EXPECT_EQ("a", disk_.Read("C.TXT"));
}

TEST_F(DosFiles, DeleteRefusesWhatIsNotThere) {
    disk_.Write("A.TXT", "a");
    EXPECT_EQ(0, DosDeleteFile("A.TXT"));
    EXPECT_FALSE(disk_.Exists("A.TXT"));
    EXPECT_EQ(-1, DosDeleteFile("A.TXT"));
}

TEST_F(DosFiles, AFullDiskWritesWhatFitsAndSaysHowMuch) {
    machine_.diskFree = 5;
    int handle = FileCreate("F.TXT");
    ASSERT_GE(handle, 0);
    EXPECT_EQ(3, FileWrite(handle, "abc", 3));
    EXPECT_EQ(2, FileWrite(handle, "defg", 4));
    EXPECT_EQ(0, FileWrite(handle, "h", 1));
    FileClose(handle);
    EXPECT_EQ("abcde", disk_.Read("F.TXT"));
    EXPECT_EQ(0, machine_.diskFree);
}

}  // namespace
