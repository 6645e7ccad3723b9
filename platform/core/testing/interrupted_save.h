#pragma once
// Interrupting saves in tests: a child process killed just before each file
// call of a save (as a power cut would stop it), killed at random moments,
// or a failure injected into each file call in this process. The caller's
// check then looks at what the path holds.

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStringList>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <random>
#include <vector>

#include "platform/core/safe_save.h"

namespace KivTesting {

inline int g_stopAt = 0;    // the call to stop or fail at (1 = first)
inline int g_calls = 0;     // calls seen so far
inline int g_failWith = 0;  // 0: kill the process; else the errno to fail with

inline int StepHook(FileSystem::SaveStep)
{
    if (++g_calls != g_stopAt) return 0;
    if (g_failWith == 0) ::kill(::getpid(), SIGKILL);
    return g_failWith;
}

// Waits for a child; false when it had not ended after `seconds` (it is
// killed then).
inline bool WaitForChild(pid_t pid, int& status, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) return true;
        if (std::chrono::steady_clock::now() > deadline) break;
        const struct timespec ts = {0, 2000000};
        ::nanosleep(&ts, nullptr);
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return false;
}

// Runs `save` in a child; true when the child was killed before finishing.
// A child can hang on a lock that another thread of this process held at
// the fork (the sanitizers' allocator, a library's): it is killed and the
// run made again, so a test never waits on it for ever.
template <class Save>
bool RunChild(Save& save, int stopAt)
{
    int status = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            g_stopAt = stopAt;
            g_calls = 0;
            g_failWith = 0;
            FileSystem::SetSaveStepHook(stopAt > 0 ? StepHook : nullptr);
            save();
            ::_exit(0);
        }
        if (WaitForChild(pid, status, 90)) return WIFSIGNALED(status);
    }
    return true;
}

// Kills a child running `save` before its 1st, 2nd, ... file call until one
// run finishes; `check(k)` follows each run (k = 0 for the finished one) and
// puts the old content back when it needs to. Returns the runs killed.
template <class Save, class Check>
int KillAtEveryStep(Save save, Check check, int limit = 64)
{
    int killed = 0;
    for (int k = 1; k <= limit; ++k) {
        const bool stopped = RunChild(save, k);
        check(stopped ? k : 0);
        if (!stopped) break;
        ++killed;
    }
    return killed;
}

// Kills a child running `save` after `count` random delays up to a little
// more than one save takes; `check(i)` follows each.
template <class Save, class Check>
void KillAtRandomMoments(Save save, Check check, int count, unsigned seed)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    RunChild(save, 0);
    const auto once = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    check(-1);
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delay(0, once + once / 4 + 1);
    for (int i = 0; i < count; ++i) {
        const long us = delay(random);
        const pid_t pid = ::fork();
        if (pid == 0) {
            FileSystem::SetSaveStepHook(nullptr);
            save();
            ::_exit(0);
        }
        struct timespec ts = {us / 1000000, (us % 1000000) * 1000};
        ::nanosleep(&ts, nullptr);
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        check(i);
    }
}

// Fails the 1st, 2nd, ... file call of `save` (run here) with `err` until a
// run sees no failure; `check(k, result)` follows each (k = 0 at the end).
template <class Save, class Check>
int FailAtEveryStep(Save save, Check check, int err = EIO, int limit = 64)
{
    int failed = 0;
    for (int k = 1; k <= limit; ++k) {
        g_stopAt = k;
        g_calls = 0;
        g_failWith = err;
        FileSystem::SetSaveStepHook(StepHook);
        const auto result = save();
        FileSystem::SetSaveStepHook(nullptr);
        const bool reached = g_calls >= k;
        check(reached ? k : 0, result);
        if (!reached) break;
        ++failed;
    }
    return failed;
}

// Runs `work(i)` in `count` child processes at once; true when every child
// ended normally with status 0.
template <class Work>
bool RunConcurrently(int count, Work work)
{
    int gate[2];
    if (::pipe(gate) != 0) return false;
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(gate[1]);
            char c;
            while (::read(gate[0], &c, 1) < 0 && errno == EINTR) {
            }
            FileSystem::SetSaveStepHook(nullptr);
            ::_exit(work(i) ? 0 : 1);
        }
        children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);  // every child starts now
    bool ok = true;
    for (pid_t pid : children) {
        int status = 0;
        ok = WaitForChild(pid, status, 180) && ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return ok;
}

// Save temporaries (of any target) in a folder.
inline QStringList Temporaries(const QString& folder)
{
    QStringList found;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (name.contains(QStringLiteral(".kivnew-"))) found << name;
    return found;
}

inline QByteArray Content(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArrayLiteral("<missing>");
    return f.readAll();
}

// Writes bytes as a file's whole content (the old file a save must keep).
inline bool PutContent(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace KivTesting
