// The host program on a pseudo-terminal, as a user at the host's terminal
// meets it: a key reaches the simulated keyboard as soon as it is typed, and
// the terminal is given back as it was found on every way out.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/support/tempdir.h"

namespace {

double Seconds() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// HORALINK on the simulated PC in real time, with a terminal of its own.
class TerminalRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(pipe(program_), 0);
        ASSERT_EQ(tcgetattr(slave_, &found_), 0);
        ASSERT_TRUE(found_.c_lflag & ICANON) << "a new terminal is canonical";
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            setsid();
            ioctl(slave_, TIOCSCTTY, 0);
            dup2(slave_, 0);
            dup2(slave_, 1);
            dup2(slave_, 2);
            close(master_);
            close(slave_);
            if (chdir(dir_.Path().c_str()) != 0) _exit(126);
            // As a shell runs a job: the program in a process group of its
            // own in the foreground, this process its parent in the same
            // session (so Ctrl-Z may stop it), ending with its status.
            int go[2];
            if (pipe(go) != 0) _exit(126);
            pid_t program = fork();
            if (program == 0) {
                char byte;
                if (read(go[0], &byte, 1) != 1) _exit(126);
                execl(HOST_HORALINK, HOST_HORALINK, static_cast<char*>(nullptr));
                _exit(127);
            }
            setpgid(program, program);
            tcsetpgrp(0, program);
            if (write(program_[1], &program, sizeof program) != sizeof program) _exit(126);
            if (write(go[1], "", 1) != 1) _exit(126);
            int status;
            if (waitpid(program, &status, 0) != program) _exit(126);
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        }
        ASSERT_EQ(read(program_[0], &program, sizeof program),
                  static_cast<ssize_t>(sizeof program));
    }

    void TearDown() override {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
        close(slave_);
        close(program_[0]);
        close(program_[1]);
    }

    // Takes what the program wrote for up to `seconds`, or until `text`
    // has appeared (when given) or the program has ended.
    bool Read(double seconds, const std::string& text = "") {
        const double end = Seconds() + seconds;
        while (Seconds() < end) {
            if (!text.empty() && output_.find(text) != std::string::npos) return true;
            struct pollfd p = {master_, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) {
                char buffer[512];
                ssize_t n = read(master_, buffer, sizeof buffer);
                if (n > 0) output_.append(buffer, static_cast<size_t>(n));
            }
            if (!ended_ && waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
            if (ended_ && text.empty()) return true;
        }
        return !text.empty() && output_.find(text) != std::string::npos;
    }

    // Whether the terminal is as found, or (false) in key-at-a-time mode.
    bool AsFound() {
        struct termios now;
        EXPECT_EQ(tcgetattr(slave_, &now), 0);
        return (now.c_lflag & (ICANON | ECHO | ISIG)) == (found_.c_lflag & (ICANON | ECHO | ISIG));
    }
    bool KeyMode() {
        struct termios now;
        EXPECT_EQ(tcgetattr(slave_, &now), 0);
        return (now.c_lflag & (ICANON | ECHO)) == 0 && (now.c_lflag & ISIG) != 0 &&
               now.c_cc[VMIN] == 1;
    }

    TempDir dir_;
    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;  // the job's: the program's exit status, 128 + a signal
    int program_[2] = {-1, -1};
    pid_t program = -1;  // the program itself
    struct termios found_;
    std::string output_;
};

// A key without Enter abandons the dialling at once, as on a PC: the run
// ends with status 1 long before a whole session (about 12 s) could.
TEST_F(TerminalRun, AKeyReachesThePcWhenTypedAndTheTerminalIsGivenBack) {
    ASSERT_TRUE(Read(10, "Dialing")) << output_;
    EXPECT_TRUE(KeyMode());
    ASSERT_EQ(write(master_, "x", 1), 1);
    const double typed = Seconds();
    ASSERT_TRUE(Read(10)) << output_;
    ASSERT_TRUE(ended_);
    EXPECT_LT(Seconds() - typed, 5.0) << output_;
    ASSERT_TRUE(WIFEXITED(status_));
    EXPECT_EQ(WEXITSTATUS(status_), 1) << output_;
    EXPECT_EQ(output_.find("Now"), std::string::npos) << output_;
    EXPECT_EQ(output_.find('x'), std::string::npos) << "the key is not echoed: " << output_;
    EXPECT_TRUE(AsFound());
}

TEST_F(TerminalRun, ASignalThatEndsTheProgramGivesTheTerminalBack) {
    ASSERT_TRUE(Read(10, "Dialing")) << output_;
    EXPECT_TRUE(KeyMode());
    kill(program, SIGTERM);
    ASSERT_TRUE(Read(10)) << output_;
    ASSERT_TRUE(ended_);
    ASSERT_TRUE(WIFEXITED(status_));
    EXPECT_EQ(WEXITSTATUS(status_), 128 + SIGTERM);
    EXPECT_TRUE(AsFound());
}

bool Stopped(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    status >> pidText >> name >> state;
    return state == "T";
}

// Ctrl-Z: the stopped program leaves the terminal to the shell as found,
// and puts it back in key-at-a-time mode when it goes on.
TEST_F(TerminalRun, StoppedTheTerminalIsAsFoundAndContinuedInKeyModeAgain) {
    ASSERT_TRUE(Read(10, "Dialing")) << output_;
    kill(program, SIGTSTP);
    double end = Seconds() + 5;
    while (!Stopped(program) && Seconds() < end) usleep(10000);
    ASSERT_TRUE(Stopped(program));
    EXPECT_TRUE(AsFound());
    kill(program, SIGCONT);
    end = Seconds() + 5;
    while (!KeyMode() && Seconds() < end) usleep(10000);
    EXPECT_TRUE(KeyMode());
    kill(program, SIGHUP);
    ASSERT_TRUE(Read(10)) << output_;
    ASSERT_TRUE(ended_);
    EXPECT_EQ(WEXITSTATUS(status_), 128 + SIGHUP);
    EXPECT_TRUE(AsFound());
}

}  // namespace
