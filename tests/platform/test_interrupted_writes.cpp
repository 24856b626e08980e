// A write that a signal interrupts: the child process writing the file is killed half-way, and
// its temporary must be gone while the file it was replacing is left as it was.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/atomic_file.h"
#include "tests/scratch_dir.h"

namespace tovarin {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::size_t entries(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
}

// Forks a child that replaces `target`: it writes a first part, tells the parent so, and
// waits for the parent's word before it finishes. `prepare` runs in the child first. The
// parent sends `sig`, then lets the child go on; returns the child's wait status.
int interrupt_a_write(const fs::path& target, int sig, void (*prepare)()) {
    int ready[2], go[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        if (prepare) prepare();
        try {
            write_parts_atomically(target.string(), [&](const ByteSink& sink) {
                sink(std::string(1 << 20, 'x'));
                if (::write(ready[1], "r", 1) != 1) ::_exit(3);
                char c;
                while (::read(go[0], &c, 1) > 0) {
                }
                sink("new");
            });
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char c = 0;
    const bool started = ::read(ready[0], &c, 1) == 1;
    if (started) ::kill(pid, sig);
    ::close(go[1]);
    ::close(ready[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return started ? status : -1;
}

extern "C" void note_signal(int) {}

TEST(InterruptedWrite, ASignalRemovesTheTemporaryAndEndsTheProgram) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        const ScratchDir dir;
        const fs::path target = dir.path() / "out.pdf";
        std::ofstream(target) << "old";
        const int status = interrupt_a_write(target, sig, nullptr);
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(slurp(target), "old");
        EXPECT_EQ(entries(dir.path()), 1u) << "a temporary was left behind";
    }
}

// An ignored signal (nohup) and one the program handles itself do not stop the write.
TEST(InterruptedWrite, AnIgnoredOrHandledSignalLetsTheWriteFinish) {
    const struct {
        const char* name;
        void (*prepare)();
    } cases[] = {
        {"ignored", [] { std::signal(SIGHUP, SIG_IGN); }},
        {"handled", [] { std::signal(SIGHUP, note_signal); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchDir dir;
        const fs::path target = dir.path() / "out.pdf";
        std::ofstream(target) << "old";
        const int status = interrupt_a_write(target, SIGHUP, c.prepare);
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(slurp(target), std::string(1 << 20, 'x') + "new");
        EXPECT_EQ(entries(dir.path()), 1u);
    }
}

}  // namespace
}  // namespace tovarin
#endif
