// HORALINK.ZIP as a DOS user gets it: unpacked with cmake -E tar, its names,
// its text files, and its manual and sample files checked against what the
// built programs do. The tests skip themselves when HORALINK.COM was not
// built (then there is no package); a missing package is a failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config/parmfile.h"
#include "config/settings.h"
#include "platform/sim/machine.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// Lines without their CR LF; the text is known to be CR LF throughout.
std::vector<std::string> CrLfLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// The first fault of a DOS text file for a plain DOS editor, or "".
std::string DosTextFault(const std::string& text) {
    if (text.empty()) return "empty";
    int line = 1;
    size_t column = 0;
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::string at = "line " + std::to_string(line) + ": ";
        if (c == '\r') {
            if (i + 1 >= text.size() || text[i + 1] != '\n') return at + "CR without LF";
            continue;
        }
        if (c == '\n') {
            if (i == 0 || text[i - 1] != '\r') return at + "LF without CR";
            line++;
            column = 0;
            continue;
        }
        if (c < 0x20 || c > 0x7e)
            return at + "byte " + std::to_string(c) + " is not printable ASCII";
        if (++column > 80) return at + "longer than 80 columns";
    }
    if (text.back() != '\n') return "the last line has no CR LF";
    return "";
}

// A DOS 8.3 name in upper case: one to eight characters, an optional dot
// and one to three more.
bool IsUpperCase83(const std::string& name) {
    static const std::regex pattern(
        "[A-Z0-9_$~!#%&'@^(){}-]{1,8}(\\.[A-Z0-9_$~!#%&'@^(){}-]{1,3})?");
    return std::regex_match(name, pattern);
}

struct Package {
    fs::path root;                   // the unpacked package
    std::vector<std::string> names;  // as stored in the zip
    std::string problem;             // why it could not be unpacked
};

const char kExpectedFiles[][32] = {
    "APPINFO/HORALINK.LSM",        "BIN/HORALINK.COM",        "DOC/HORALINK/HORALINK.TXT",
    "DOC/HORALINK/HORALINK.CFG",   "DOC/HORALINK/DOSBOX.CNF", "DOC/HORALINK/LICENSE.TXT",
    "SOURCE/HORALINK/SOURCES.ZIP",
};

class ReleasePackage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        package_ = new Package;
        work_ = new TempDir;
        if (work_->Path().empty()) {
            package_->problem = "no temporary folder";
            return;
        }
        workDir_ = work_->Path();
        if (!fs::exists(PACKAGE_ZIP)) return;
        package_->root = workDir_ / "pkg";
        fs::create_directories(package_->root);
        Outcome list = RunProcess({CMAKE_COMMAND_PATH, "-E", "tar", "tf", PACKAGE_ZIP}, workDir_);
        Outcome unpack =
            RunProcess({CMAKE_COMMAND_PATH, "-E", "tar", "xf", PACKAGE_ZIP}, package_->root);
        if (list.status != 0 || unpack.status != 0) {
            package_->problem = "cmake -E tar could not read " PACKAGE_ZIP;
            return;
        }
        std::istringstream lines(list.console);
        for (std::string name; std::getline(lines, name);) package_->names.push_back(name);
    }
    static void TearDownTestSuite() {
        delete work_;
        work_ = nullptr;
        delete package_;
        package_ = nullptr;
    }

    void SetUp() override {
        if (!fs::exists(PACKAGE_ZIP) && !fs::exists(HORALINK_COM)) {
            GTEST_SKIP() << "HORALINK.COM is not built, so there is no package";
        }
        ASSERT_TRUE(fs::exists(PACKAGE_ZIP))
            << PACKAGE_ZIP << " is missing: build horalink_package";
        ASSERT_EQ("", package_->problem);
    }

    static std::string Text(const std::string& name) { return ReadFile(package_->root / name); }
    static fs::path WorkDir() { return workDir_; }

    // What HORALINK /w writes, made by the host program in a folder of its own.
    static std::string DefaultFile() {
        fs::path dir = workDir_ / "w";
        fs::create_directories(dir);
        Outcome run = RunProcess({HOST_HORALINK, "/w"}, dir);
        EXPECT_EQ(1, run.status) << "HORALINK /w ends with status 1";
        return ReadFile(dir / "HORALINK.CFG");
    }

    // The manual's copy of the /w file: the indented lines from ".* Time
    // Profile" on, as many as /w writes, without their indentation.
    static std::string ManualDefaultBlock(size_t lineCount) {
        std::vector<std::string> lines = CrLfLines(Text("DOC/HORALINK/HORALINK.TXT"));
        std::string block;
        for (size_t i = 0; i < lines.size(); i++) {
            if (lines[i] != "    .* Time Profile") continue;
            for (size_t j = i; j < lines.size() && j < i + lineCount; j++) {
                block +=
                    (lines[j].compare(0, 4, "    ") == 0 ? lines[j].substr(4) : lines[j]) + "\r\n";
            }
            break;
        }
        return block;
    }

    static Package* package_;
    static TempDir* work_;
    static fs::path workDir_;
};

Package* ReleasePackage::package_ = nullptr;
TempDir* ReleasePackage::work_ = nullptr;
fs::path ReleasePackage::workDir_;

TEST_F(ReleasePackage, HoldsTheFreeDosLayoutUnderUpperCase83Names) {
    std::set<std::string> files;
    for (const std::string& name : package_->names) {
        std::string path = name;
        if (!path.empty() && path.back() == '/') {
            path.pop_back();
        } else {
            files.insert(path);
        }
        std::stringstream parts(path);
        for (std::string part; std::getline(parts, part, '/');) {
            EXPECT_TRUE(IsUpperCase83(part))
                << "\"" << part << "\" in " << name << " is no 8.3 upper-case name";
        }
    }
    EXPECT_EQ(std::set<std::string>(std::begin(kExpectedFiles), std::end(kExpectedFiles)), files);
}

TEST_F(ReleasePackage, TextFilesAreAsciiCrLfAndFitIn80Columns) {
    for (const char* name :
         {"APPINFO/HORALINK.LSM", "DOC/HORALINK/HORALINK.TXT", "DOC/HORALINK/HORALINK.CFG",
          "DOC/HORALINK/DOSBOX.CNF", "DOC/HORALINK/LICENSE.TXT"}) {
        EXPECT_EQ("", DosTextFault(Text(name))) << name;
    }
}

TEST_F(ReleasePackage, ComIsTheBuiltProgram) {
    std::string built = ReadFile(HORALINK_COM);
    ASSERT_FALSE(built.empty()) << HORALINK_COM;
    EXPECT_TRUE(Text("BIN/HORALINK.COM") == built)
        << "BIN/HORALINK.COM differs from " << HORALINK_COM;
}

TEST_F(ReleasePackage, ManualShowsTheDefaultsThatSlashWWrites) {
    std::string written = DefaultFile();
    std::vector<std::string> rows = CrLfLines(written);
    ASSERT_EQ(kWrittenRows, rows.size()) << written;
    EXPECT_EQ(written, ManualDefaultBlock(rows.size()));

    // The parameter reference heads each parameter with its /w line.
    std::string manual = Text("DOC/HORALINK/HORALINK.TXT");
    for (size_t i = 1; i < rows.size(); i++) {
        EXPECT_NE(std::string::npos, manual.find("\r\n  " + rows[i] + "\r\n      "))
            << "no entry headed \"" << rows[i] << "\" in the parameter reference";
    }
}

// The README's copy of the /w file, line for line.
TEST_F(ReleasePackage, ReadmeShowsWhatSlashWWrites) {
    const std::string readme = ReadFile(fs::path(SOURCE_DIR) / "README.md");
    const std::string head = "`/w` writes:\n\n```\n";
    size_t at = readme.find(head);
    ASSERT_NE(std::string::npos, at) << "the README shows no /w file";
    at += head.size();
    std::string block;
    for (char c : readme.substr(at, readme.find("```", at) - at)) {
        if (c == '\n') block += '\r';
        block += c;
    }
    EXPECT_EQ(DefaultFile(), block);
}

// The sample file read by the program itself, over a table whose values are
// all emptied first, so that a sample line the reader skips shows up.
TEST_F(ReleasePackage, SampleConfigGivesTheSettingsTheManualNames) {
    std::string block = ManualDefaultBlock(kWrittenRows);
    ASSERT_FALSE(block.empty()) << "the manual shows no default file";

    sim::Machine machine;
    machine.diskRoot = WorkDir().string();
    fs::path manualDir = WorkDir() / "manual";
    fs::create_directories(manualDir);
    std::ofstream(manualDir / "M.CFG", std::ios::binary) << block;

    auto readOverEmpty = [](const char* name, std::map<std::string, std::string>* values,
                            Settings* settings) {
        ParmTableReset();
        for (ParmEntry* row = ParmTable; row->key != nullptr; row++) {
            if (row->size > 0) row->value[0] = '\0';
        }
        ParmFileRead(name, ParmTable);
        // Keys after the written rows are not in the manual's /w block.
        for (const ParmEntry* row = ParmTable;
             row->key != nullptr && row - ParmTable < kWrittenRows; row++) {
            (*values)[row->key] = row->value;
        }
        DeriveSettings(ParmTable, settings);
    };
    std::map<std::string, std::string> sample, manual;
    Settings fromSample{}, fromManual{};
    readOverEmpty("pkg/DOC/HORALINK/HORALINK.CFG", &sample, &fromSample);
    readOverEmpty("manual/M.CFG", &manual, &fromManual);
    ParmTableReset();

    EXPECT_EQ(manual, sample);
    EXPECT_EQ(fromManual.portNumber, fromSample.portNumber);
    EXPECT_EQ(fromManual.zone.standard, fromSample.zone.standard);
    EXPECT_EQ(fromManual.zone.daylight, fromSample.zone.daylight);
    EXPECT_EQ(fromManual.charDelay, fromSample.charDelay);
    // What the manual says in words about the sample.
    EXPECT_EQ(1, fromSample.portNumber);
    EXPECT_EQ(-5 * 60, fromSample.zone.standard);
    EXPECT_EQ(-5 * 60, fromSample.zone.daylight);
    EXPECT_EQ(0, fromSample.charDelay);
    EXPECT_EQ("n", sample["SetServer"]);
}

TEST_F(ReleasePackage, LsmDescribesThePackageAsTheManualDoes) {
    std::vector<std::string> lines = CrLfLines(Text("APPINFO/HORALINK.LSM"));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ("Begin3", lines.front());
    EXPECT_EQ("End", lines.back());
    std::map<std::string, std::string> fields;
    for (const std::string& line : lines) {
        size_t colon = line.find(':');
        if (colon == std::string::npos || line[0] == ' ') continue;
        size_t value = line.find_first_not_of(' ', colon + 1);
        fields[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    std::vector<std::string> manual = CrLfLines(Text("DOC/HORALINK/HORALINK.TXT"));
    ASSERT_FALSE(manual.empty());
    EXPECT_EQ("HORALINK.TXT - HoraLink " + fields["Version"], manual[0]);
    EXPECT_EQ("HoraLink", fields["Title"]);
    EXPECT_TRUE(
        std::regex_match(fields["Entered-date"], std::regex("20[0-9]{2}-[01][0-9]-[0-3][0-9]")))
        << fields["Entered-date"];
    EXPECT_EQ("HoraLink developers", fields["Author"]);
    EXPECT_EQ("GNU General Public License, version 2 or later", fields["Copying-policy"]);
    EXPECT_FALSE(fields["Summary"].empty());
    EXPECT_FALSE(fields["Maintained-by"].empty());
    // A site is named only when it is known; no placeholder stands in.
    for (const char* site : {"Primary-site", "Alternate-site", "Original-site"}) {
        if (fields.count(site) == 0) continue;
        EXPECT_TRUE(std::regex_match(fields[site], std::regex("(https?|ftp)://[^ ]+"))) << site;
    }
    EXPECT_EQ(std::string::npos, Text("APPINFO/HORALINK.LSM").find("example.")) << "a placeholder";
    // The version the program shows after its usage text.
    Outcome usage = RunProcess({HOST_HORALINK, "?"}, WorkDir());
    EXPECT_EQ(1, usage.status);
    EXPECT_EQ("Version " + fields["Version"] + "\n",
              usage.console.substr(usage.console.rfind('\n', usage.console.size() - 2) + 1));
    std::string licence = Text("DOC/HORALINK/LICENSE.TXT");
    EXPECT_NE(std::string::npos, licence.find("GNU GENERAL PUBLIC LICENSE\r\n"));
    EXPECT_NE(std::string::npos, licence.find("Version 2, June 1991"));
}

TEST_F(ReleasePackage, SourcesZipHoldsWhatABuildStartsFrom) {
    fs::path dir = WorkDir() / "src";
    fs::create_directories(dir);
    ASSERT_EQ(0, RunProcess({CMAKE_COMMAND_PATH, "-E", "tar", "xf",
                             (package_->root / "SOURCE/HORALINK/SOURCES.ZIP").string()},
                            dir)
                     .status);
    // What a build of both programs and of the package starts from.
    for (const char* name :
         {"CMakeLists.txt", "README.md", "app/main.cpp", "platform/pc/CMakeLists.txt",
          "cmake/i386-dos.cmake", "tools/timeservice/main.cpp", "release/package.cmake",
          "release/horalink.txt", "config/settings.cpp", "tools/zip/main.cpp"}) {
        EXPECT_TRUE(fs::is_regular_file(dir / name)) << name;
    }
    EXPECT_TRUE(
        ReadFile(dir / "release/horalink.txt").find("HORALINK /w writes the built-in values") !=
        std::string::npos);
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        std::string relative = fs::relative(entry.path(), dir).string();
        EXPECT_NE(0u, relative.rfind("build", 0)) << relative << " is a build output";
    }
}

// The same tree packs to the same bytes, whatever the builder's time zone and
// file creation mask: a second packing, in another folder, is compared with
// the package the build made.
TEST_F(ReleasePackage, TwoPackingsOfTheSameTreeAreTheSameBytes) {
    const fs::path again = WorkDir() / "again";
    fs::create_directories(again);
    const std::string script =
        std::string("umask 077; TZ=Pacific/Chatham; export TZ; exec '") + CMAKE_COMMAND_PATH +
        "' -DSOURCE_DIR='" SOURCE_DIR "' -DRELEASE_DIR='" SOURCE_DIR "/release' -DSTAGE_DIR='" +
        (again / "stage").string() + "' -DCOM_FILE='" HORALINK_COM "' -DOUTPUT='" +
        (again / "HORALINK.ZIP").string() +
        "' -DZIP_TOOL='" ZIP_TOOL "' -DGIT='" GIT_COMMAND "' -DHORALINK_PRIMARY_SITE='" PRIMARY_SITE
        "' -DHORALINK_ALTERNATE_SITE='" ALTERNATE_SITE "' -DHORALINK_ORIGINAL_SITE='" ORIGINAL_SITE
        "' -P '" SOURCE_DIR "/release/package.cmake'";
    ASSERT_EQ(0, RunProcess({"/bin/sh", "-c", script}, again).status);
    const std::string sources = ReadFile(package_->root / "SOURCE/HORALINK/SOURCES.ZIP");
    ASSERT_FALSE(sources.empty());
    EXPECT_TRUE(sources == ReadFile(again / "stage/pkg/SOURCE/HORALINK/SOURCES.ZIP"))
        << "SOURCES.ZIP differs";
    EXPECT_TRUE(ReadFile(PACKAGE_ZIP) == ReadFile(again / "HORALINK.ZIP"))
        << "HORALINK.ZIP differs";
}

// The DOSBox recipe of the manual, followed with the package's own files: the
// [serial] lines of DOSBOX.CNF, the sample parameter file and the .COM, with
// the time service at the number the sample dials.
TEST_F(ReleasePackage, DosBoxSetUpFromTheSampleFilesSetsTheClock) {
    if (system("command -v dosbox >/dev/null 2>&1") != 0) GTEST_SKIP() << "dosbox is not installed";
    std::map<std::string, std::string> serial;
    bool inSerial = false;
    for (const std::string& line : CrLfLines(Text("DOC/HORALINK/DOSBOX.CNF"))) {
        if (!line.empty() && line[0] == '[') inSerial = line == "[serial]";
        size_t equals = line.find('=');
        if (inSerial && equals != std::string::npos && line[0] != '#') {
            serial[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    ASSERT_EQ(1u, serial.count("serial1")) << "DOSBOX.CNF sets no serial1 in [serial]";

    std::vector<std::string> argv = {DOSBOX_RUN, "--serial1", serial["serial1"]};
    if (serial.count("serial2") != 0) argv.insert(argv.end(), {"--serial2", serial["serial2"]});
    argv.insert(argv.end(),
                {"--copy", (package_->root / "DOC/HORALINK/HORALINK.CFG").string(), "--service",
                 std::string(TIMESERVICE) + " --once --start '1995-10-10 15:45:00'",
                 (package_->root / "BIN/HORALINK.COM").string(), "HORALINK.CFG"});
    Outcome run = RunProcess(argv, WorkDir());
    EXPECT_EQ(0, run.status) << run.console;
    // 15:45 UTC at the sample's TimeZone -5, a second or two after the start.
    EXPECT_TRUE(std::regex_search(run.console, std::regex("\r\nNow 10/10/1995 10:45:0[0-9]\r\n")))
        << run.console;
}

}  // namespace

namespace {

// horalink-zip against an independent reader (cmake -E tar, libarchive,
// which checks each entry's CRC): files that deflate well, badly and not at
// all, matches at the ends of the window, and the same bytes twice.
TEST(HoraLinkZip, WhatItPacksUnpacksAsItWas) {
    std::string pattern = (fs::temp_directory_path() / "horalink-zip-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    std::map<std::string, std::string> files;
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    std::string random(70000, '\0');
    for (char& c : random) c = static_cast<char>(next() >> 24);
    files["empty.txt"] = "";
    files["one.txt"] = "x";
    files["random.bin"] = random;
    files["runs.txt"] = std::string(100000, 'a') + std::string(3, 'b') + std::string(258 * 3, 'c');
    // Random bytes repeated at distances with the most extra bits, up to
    // the whole window, and beyond it (no match there).
    files["far.bin"] = random.substr(0, 30000) + random.substr(0, 30000);
    files["window.bin"] = random.substr(0, 32768) + random.substr(0, 32768);
    files["beyond.bin"] = random.substr(0, 33000) + random.substr(0, 33000);
    files["sub/text.cpp"] = ReadFile(fs::path(SOURCE_DIR) / "tools/zip/main.cpp");
    std::string list;
    for (const auto& [name, bytes] : files) {
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << bytes;
        list += name + "\n";
    }
    std::ofstream(dir / "list.txt") << list;
    ASSERT_EQ(0, RunProcess({ZIP_TOOL, "a.zip", "2026-12-24", "list.txt"}, dir).status);
    ASSERT_EQ(0, RunProcess({ZIP_TOOL, "b.zip", "2026-12-24", "list.txt"}, dir).status);
    EXPECT_TRUE(ReadFile(dir / "a.zip") == ReadFile(dir / "b.zip"));
    EXPECT_LT(ReadFile(dir / "a.zip").size(), 260000u)
        << "of 370,000 bytes, runs and repeats deflated";

    fs::create_directories(dir / "out");
    ASSERT_EQ(0,
              RunProcess({CMAKE_COMMAND_PATH, "-E", "tar", "xf", "../a.zip"}, dir / "out").status);
    for (const auto& [name, bytes] : files) {
        EXPECT_TRUE(ReadFile(dir / "out" / name) == bytes) << name;
    }
    EXPECT_NE(0, RunProcess({ZIP_TOOL, "c.zip", "1979-12-31", "list.txt"}, dir).status);
    EXPECT_NE(0, RunProcess({ZIP_TOOL, "c.zip", "2026-12-24", "missing.txt"}, dir).status);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

}  // namespace
