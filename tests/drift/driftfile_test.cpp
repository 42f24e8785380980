/*
 * Exercises writing and reading the drift state file on a simulated machine whose disk is a
 * temporary folder. A typical state and its exact text are kept as a pair: writing the one must
 * give the other, and edited copies of the text are fed to the reader to see which are accepted
 * and with what status. Refused input must also leave the state cleared. The later tests limit the
 * free space, cut the power or block the replacement, and check that a usable state survives under
 * the file's own name or the temporary one.
 */
#include "drift/driftfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/sim/machine.h"
#include "tests/support/driftstate.h"
#include "tests/support/tempdir.h"

namespace {

DriftTime Time(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t minute,
               int16_t second, int16_t ms) {
    DriftTime t{};
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
    // function that returns one. A refused date marks the test failed and the run goes on.
    EXPECT_EQ(1, DriftTimeOf(year, month, day, hour, minute, second, ms, &t));
    return t;
}

// Must stay in step with kTypicalText, field by field. Offsets and rates are held in thousandths
// of the unit in the text: 512 is written as 0.512, 12345 as 12.345 and -2345 as -2.345.
DriftState Typical() {
    DriftState s;
    DriftStateClear(&s);
    s.clock[kDriftCmos] = {Time(2027, 1, 4, 15, 30, 0, 0), 512, 12345, 3};
    s.clock[kDriftDos] = {Time(2027, 1, 4, 15, 30, 0, 1), -2345, 0, 0};
    s.corrected = Time(2027, 1, 11, 8, 0, 29, 7);
    return s;
}

// An array and not a pointer, since the full-disk test takes the file's length from its sizeof.
const char kTypicalText[] =
    ".* HoraLink drift\r\n"
    ".CmosSet 2027-01-04 15:30:00.000\r\n"
    ".CmosOffset 0.512\r\n"
    ".CmosRate 12.345\r\n"
    ".CmosSets 3\r\n"
    ".DosSet 2027-01-04 15:30:00.001\r\n"
    ".DosOffset -2.345\r\n"
    ".DosRate 0.000\r\n"
    ".DosSets 0\r\n"
    ".Corrected 2027-01-11 08:00:29.007\r\n";

DriftState Cleared() {
    DriftState s;
    DriftStateClear(&s);
    return s;
}

// The typical file with one line replaced (or, for an empty `line`, left out).
std::string With(const std::string& key, const std::string& line) {
    // The key has to be one of this text's rows, as the result of the search is used unchecked.
    // The blank in the search text keeps CmosSet from finding the CmosSets row.
    std::string text = kTypicalText;
    // The mark's row is the first line, with no CR LF before it.
    const std::string start = "." + key + " ";
    size_t at = text.compare(0, start.size(), start) == 0 ? 0 : text.find("\r\n" + start) + 2;
    // The cut takes in the row's own CR LF, so leaving a row out leaves no empty line behind. A
    // replacement gets its CR LF back, and may itself hold several rows.
    size_t end = text.find("\r\n", at) + 2;
    return text.replace(at, end - at, line.empty() ? "" : line + "\r\n");
}

class DriftFile : public ::testing::Test {
protected:
    void SetUp() override { machine_.diskRoot = disk_.Path(); }

    int16_t ReadBytes(const std::string& bytes, DriftState* state) {
        disk_.Write("HORALINK.DRF", bytes);
        return DriftFileRead("HORALINK.DRF", state);
    }

    // Declared before the machine and so destroyed after it: the folder outlasts the machine that
    // uses it.
    TempDir disk_;
    sim::Machine machine_;
};

TEST_F(DriftFile, IsWrittenAsTextInTheParameterFilesForm) {
    DriftState s = Typical();
    ASSERT_EQ(kDriftFileWritten, DriftFileWrite("HORALINK.DRF", &s));
    EXPECT_EQ(kTypicalText, disk_.Read("HORALINK.DRF"));
    EXPECT_FALSE(disk_.Exists("HORALINK.$$$"));
    EXPECT_EQ(0, machine_.OpenFiles());
    EXPECT_EQ("", machine_.console);
}

TEST_F(DriftFile, ReadsBackWhatWasWritten) {
    std::vector<DriftState> states = {Cleared(), Typical()};
    DriftState edges = Cleared();
    // The ends of the accepted ranges. The two times are the first and last milliseconds allowed;
    // the next one on either side, 1979-12-31 23:59:59.999 and 2069-09-18 00:00:00.000, is refused
    // in EveryMalformedValueIsRefused.
    edges.clock[kDriftCmos] = {Time(1980, 1, 1, 0, 0, 0, 0), -kDriftMostOffsetMs, -kDriftMostRate,
                               kDriftMostSets};
    edges.clock[kDriftDos] = {Time(2069, 9, 17, 23, 59, 59, 999), kDriftMostOffsetMs,
                              kDriftMostRate, 1};
    states.push_back(edges);
    DriftState small = Typical();
    // Values whose whole part is zero, where the sign is easily lost: -7 has to become -0.007, not
    // 0.007.
    small.clock[kDriftCmos].offsetMs = -1;
    small.clock[kDriftCmos].ratePpb = -7;
    small.corrected = {kDriftNever, 0};
    states.push_back(small);
    for (size_t i = 0; i < states.size(); i++) {
        ASSERT_EQ(kDriftFileWritten, DriftFileWrite("HORALINK.DRF", &states[i])) << i;
        DriftState read = Typical();
        // The target starts with a count that none of the states has, so a reader that left this
        // field alone would be noticed even for the typical state.
        read.clock[kDriftDos].sets = 77;
        EXPECT_EQ(kDriftFileRead, DriftFileRead("HORALINK.DRF", &read)) << i;
        EXPECT_TRUE(SameDriftState(states[i], read)) << i << ":\n" << disk_.Read("HORALINK.DRF");
    }
    // The file still holds the last state of the loop, the one with the rate of -7.
    EXPECT_NE(std::string::npos, disk_.Read("HORALINK.DRF").find(".CmosRate -0.007\r\n"));
    EXPECT_EQ(0, machine_.OpenFiles());
}

TEST_F(DriftFile, ReadsItsOwnLinesAsTheParameterFileReaderDoes) {
    std::string lf = kTypicalText;
    // Erases only the CR of each pair, so the lines end in LF alone.
    for (size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
    // Accepted variations: bare LF, a UTF-8 byte order mark, anything after a 1Ah, unknown keys
    // and notes, and a key given twice. In the last case the later row counts: 9 and then 3 reads
    // as 3.
    for (const std::string& bytes :
         {lf, std::string("\xEF\xBB\xBF") + kTypicalText, std::string(kTypicalText) + "\x1A junk",
          std::string(kTypicalText) + ".Unknown 1\r\n.* note\r\n",
          With("CmosSets", ".CmosSets 9\r\n.CmosSets 3")}) {
        DriftState read;
        EXPECT_EQ(kDriftFileRead, ReadBytes(bytes, &read)) << bytes;
        EXPECT_TRUE(SameDriftState(Typical(), read)) << bytes;
    }
}

TEST_F(DriftFile, RefusalsAreToldApartAndLeaveTheStateClear) {
    struct Case {
        const char* what;
        std::string bytes;
        int16_t status;
    };
    // Foreign is decided by the first line, which must be the mark exactly. An empty file counts
    // as malformed instead, and so does the mark without its rows. The junk is given its length of
    // 8 because a plain C string would end at its first NUL.
    const std::vector<Case> cases = {
        {"a parameter file", ".* Time Profile\r\n.ComPort 1\r\n", kDriftFileForeign},
        {"the mark not first", std::string(".CmosSets 3\r\n") + kTypicalText, kDriftFileForeign},
        {"the mark with a blank after it", With("*", ".* HoraLink drift "), kDriftFileForeign},
        {"the mark in lower case", With("*", ".* horalink drift"), kDriftFileForeign},
        {"an empty first line", std::string("\r\n") + kTypicalText, kDriftFileForeign},
        {"binary junk", std::string("MZ\x90\0\3\0\0\0", 8) + kTypicalText, kDriftFileForeign},
        {"an empty file", "", kDriftFileMalformed},
        {"the mark alone", ".* HoraLink drift\r\n", kDriftFileMalformed},
        {"too large", kTypicalText + std::string(33000, ' '), kDriftFileUnreadable},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so that a refusal which merely returned without clearing the state
        // would fail the comparison.
        DriftState read = Typical();
        EXPECT_EQ(c.status, ReadBytes(c.bytes, &read)) << c.what;
        EXPECT_TRUE(SameDriftState(Cleared(), read)) << c.what;
    }
    DriftState read = Typical();
    EXPECT_EQ(kDriftFileMissing, DriftFileRead("MISSING.DRF", &read));
    EXPECT_TRUE(SameDriftState(Cleared(), read));
    // A device under a file's name. It yields no bytes, yet must be reported as unreadable and not
    // as malformed like an empty file.
    ASSERT_EQ(0, symlink("/dev/null", disk_.File("NUL").c_str()));
    read = Typical();
    EXPECT_EQ(kDriftFileUnreadable, DriftFileRead("NUL", &read));
    EXPECT_TRUE(SameDriftState(Cleared(), read));
    EXPECT_EQ("", machine_.console);
    EXPECT_EQ(0, machine_.OpenFiles());
}

TEST_F(DriftFile, EveryMalformedValueIsRefused) {
    struct Case {
        const char* key;
        const char* line;  // "" leaves the row out
    };
    // Some values are wrong only in form: 0000001.000 is just 1, and None differs from the
    // accepted none by its capital. Others would look valid if cut to a narrower integer before
    // the range check: 65539 is 65536 + 3 and would pass as 3 sets in 16 bits, and 4294967.296 is
    // 2^32 thousandths, which would become 0 in 32 bits.
    const std::vector<Case> cases = {
        {"CmosSet", ""},
        {"DosSets", ""},
        {"Corrected", ""},
        {"CmosSet", ".CmosSet"},
        {"CmosSet", ".CmosSet "},
        {"CmosSet", ".CmosSet 2027-1-04 15:30:00.000"},
        {"CmosSet", ".CmosSet 2027-01-04 15:30:00"},
        {"CmosSet", ".CmosSet 2027-01-04 15:30:00.0000"},
        {"CmosSet", ".CmosSet 2027-01-04 15:30:00.000 "},
        {"CmosSet", ".CmosSet 2027-01-04T15:30:00.000"},
        {"CmosSet", ".CmosSet 2027-02-29 15:30:00.000"},
        {"CmosSet", ".CmosSet 2069-09-18 00:00:00.000"},
        {"CmosSet", ".CmosSet 1979-12-31 23:59:59.999"},
        {"CmosSet", ".CmosSet 2027-01-04 24:00:00.000"},
        {"CmosSet", ".CmosSet 2027-01-04 15:60:00.000"},
        {"CmosSet", ".CmosSet 2027-01-04 15:30:60.000"},
        {"CmosSet", ".CmosSet 2027-01-04 15:30:0a.000"},
        {"CmosSet", ".CmosSet 2027-01-04 15:30:-1.000"},
        {"CmosSet", ".CmosSet None"},
        {"CmosSet", ".CmosSet 2027-01-04 15:30:00.000 and more text that is cut off"},
        {"Corrected", ".Corrected never"},
        {"CmosOffset", ".CmosOffset 0.51"},
        {"CmosOffset", ".CmosOffset 0.5120"},
        {"CmosOffset", ".CmosOffset +0.512"},
        {"CmosOffset", ".CmosOffset .512"},
        {"CmosOffset", ".CmosOffset 512"},
        {"CmosOffset", ".CmosOffset -"},
        {"CmosOffset", ".CmosOffset --1.000"},
        {"CmosOffset", ".CmosOffset 1000000.000"},
        {"CmosOffset", ".CmosOffset 0000001.000"},
        {"CmosOffset", ".CmosOffset 1e3"},
        {"CmosOffset", ".CmosOffset  0.512"},
        {"CmosRate", ".CmosRate 500.001"},
        {"CmosRate", ".CmosRate -500.001"},
        {"DosRate", ".DosRate 4294967.296"},
        {"CmosSets", ".CmosSets -1"},
        {"CmosSets", ".CmosSets 10000"},
        {"CmosSets", ".CmosSets 3.000"},
        {"CmosSets", ".CmosSets 65539"},
        {"CmosSets", ".CmosSets 3x"},
    };
    for (const Case& c : cases) {
        DriftState read = Typical();
        const std::string bytes = With(c.key, c.line);
        EXPECT_EQ(kDriftFileMalformed, ReadBytes(bytes, &read)) << bytes;
        EXPECT_TRUE(SameDriftState(Cleared(), read)) << c.line;
    }
    // A rate that rests on sets needs the set they came from.
    DriftState read;
    // The word none is itself a valid value, so the refusal comes from the other rows, which still
    // give 3 sets and a rate of 12.345.
    EXPECT_EQ(kDriftFileMalformed, ReadBytes(With("CmosSet", ".CmosSet none"), &read));
    // The DOS clock's rate rests on no set.
    EXPECT_EQ(kDriftFileRead, ReadBytes(With("DosSet", ".DosSet none"), &read));
}

TEST_F(DriftFile, AFullDiskKeepsTheOldFileWhole) {
    DriftState old = Typical();
    ASSERT_EQ(kDriftFileWritten, DriftFileWrite("HORALINK.DRF", &old));
    DriftState next = Typical();
    next.clock[kDriftCmos].sets = 4;
    // Written as 12.000, as long as the 12.345 it replaces, and 4 sets take one digit like 3. The
    // new file therefore has the same length as the old, and the one limit below fits both.
    next.clock[kDriftCmos].ratePpb = 12000;
    const int64_t length = sizeof kTypicalText - 1;
    // From no room at all to a single byte short. Each failure must also remove the partly written
    // temporary file.
    for (int64_t free : {int64_t{0}, int64_t{1}, length / 2, length - 1}) {
        machine_.diskFree = free;
        EXPECT_EQ(kDriftFileNotWritten, DriftFileWrite("HORALINK.DRF", &next)) << free;
        EXPECT_EQ(kTypicalText, disk_.Read("HORALINK.DRF")) << free;
        EXPECT_FALSE(disk_.Exists("HORALINK.$$$")) << free;
    }
    machine_.diskFree = length;
    EXPECT_EQ(kDriftFileWritten, DriftFileWrite("HORALINK.DRF", &next));
    DriftState read;
    EXPECT_EQ(kDriftFileRead, DriftFileRead("HORALINK.DRF", &read));
    EXPECT_TRUE(SameDriftState(next, read));
    EXPECT_EQ(0, machine_.OpenFiles());
    EXPECT_EQ("", machine_.console);
}

TEST_F(DriftFile, APowerCutAtAnyStepLeavesTheOldStateOrTheNew) {
    DriftState old = Typical();
    DriftState next = Typical();
    next.clock[kDriftCmos].sets = 4;
    next.corrected = {kDriftNever, 0};
    bool sawOld = false;
    bool sawNew = false;
    // Each round lets one more file change through before the cut. The loop ends with the first
    // round in which the write finishes uncut.
    for (int cut = 0;; cut++) {
        disk_.Write("HORALINK.DRF", kTypicalText);
        // An earlier round may have left its temporary file, which could then pass for the result
        // of this one.
        std::filesystem::remove(disk_.File("HORALINK.$$$"));
        machine_.powerCutAfterFileChanges = cut;
        machine_.Run([&] { return DriftFileWrite("HORALINK.DRF", &next); });
        const bool cutOff = machine_.crashed;
        // The reading below plays the restart after the cut, so no further cut may be pending.
        machine_.powerCutAfterFileChanges = -1;
        DriftState read;
        ASSERT_EQ(kDriftFileRead, DriftFileRead("HORALINK.DRF", &read)) << "cut " << cut;
        const bool isOld = SameDriftState(old, read);
        const bool isNew = SameDriftState(next, read);
        EXPECT_TRUE(isOld || isNew) << "cut at change " << cut << ":\n"
                                    << disk_.Read("HORALINK.DRF") << "\n"
                                    << disk_.Read("HORALINK.$$$");
        sawOld |= isOld;
        sawNew |= isNew;
        if (!cutOff) break;
        // Keeps the loop from running for ever should the write never get through uncut.
        ASSERT_LT(cut, 20);
    }
    // The cuts fell before and after the old file went.
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);
}

TEST_F(DriftFile, AWholeNewFileUnderTheTemporaryNameStandsInForAMissingOne) {
    DriftState read;
    disk_.Write("HORALINK.$$$", kTypicalText);
    EXPECT_EQ(kDriftFileRead, DriftFileRead("HORALINK.DRF", &read));
    EXPECT_TRUE(SameDriftState(Typical(), read));
    // One cut short is no state.
    std::string cut = kTypicalText;
    // Drops the last 8 bytes, so the Corrected row breaks off after "08:00:". The result is
    // reported as a missing file, not a malformed one.
    disk_.Write("HORALINK.$$$", cut.substr(0, cut.size() - 8));
    EXPECT_EQ(kDriftFileMissing, DriftFileRead("HORALINK.DRF", &read));
    EXPECT_TRUE(SameDriftState(Cleared(), read));
    // Beside the file itself it is not read.
    disk_.Write("HORALINK.$$$", kTypicalText);
    // The file's own status stands, even with a whole state beside it under the temporary name.
    EXPECT_EQ(kDriftFileForeign, ReadBytes(".* Time Profile\r\n", &read));
}

TEST_F(DriftFile, AFileThatCannotBeReplacedStays) {
    DriftState s = Typical();
    // A folder under the target's name lets the temporary file be written but not take its place.
    std::filesystem::create_directory(disk_.File("HORALINK.DRF"));
    EXPECT_EQ(kDriftFileNotWritten, DriftFileWrite("HORALINK.DRF", &s));
    EXPECT_TRUE(std::filesystem::is_directory(disk_.File("HORALINK.DRF")));
    EXPECT_FALSE(disk_.Exists("HORALINK.$$$"));
    EXPECT_EQ(kDriftFileNotWritten, DriftFileWrite("NOFOLDER/HORALINK.DRF", &s));
    // This name is its own temporary name, so writing the new file would already overwrite the old
    // one. DriftTempName refuses such names.
    EXPECT_EQ(kDriftFileNotWritten, DriftFileWrite("HORALINK.$$$", &s));
    EXPECT_FALSE(disk_.Exists("HORALINK.$$$"));
}

TEST(DriftTempName, TakesTheExtensionOfTheNameNotOfAFolder) {
    struct Case {
        const char* name;
        const char* temp;  // null: refused
    };
    // The buffer below holds 80 characters: 75 and the 4 of the extension and the NUL fill it
    // exactly, 76 would need 81.
    const std::string longName(76, 'A');
    const std::string longest(75, 'A');
    const std::string longestTemp = longest + ".$$$";
    // Only a dot after the last separator starts an extension, so A.B and x.y as folders stay
    // whole, and of several dots the last one counts: A.B.C gives A.B.$$$.
    const std::vector<Case> cases = {
        {"HORALINK.DRF", "HORALINK.$$$"},
        {"DRIFT", "DRIFT.$$$"},
        {"C:\\HORALINK\\HORALINK.DRF", "C:\\HORALINK\\HORALINK.$$$"},
        {"C:\\A.B\\DRIFT", "C:\\A.B\\DRIFT.$$$"},
        {"C:DRIFT.TXT", "C:DRIFT.$$$"},
        {"../x.y/drift", "../x.y/drift.$$$"},
        {"A.B.C", "A.B.$$$"},
        {"X.$$$", nullptr},
        {longest.c_str(), longestTemp.c_str()},
        {longName.c_str(), nullptr},
    };
    for (const Case& c : cases) {
        char out[80] = "unchanged";
        const int16_t made = DriftTempName(c.name, out, sizeof out);
        EXPECT_EQ(c.temp != nullptr, made != 0) << c.name;
        // For a refused name nothing is asked of the buffer's contents.
        if (c.temp != nullptr) {
            EXPECT_STREQ(c.temp, out) << c.name;
        }
    }
}

}  // namespace
