#include "host/common/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <thread>

namespace {

// The pipe carries frames: one kind byte, a 32-bit length, the bytes.
enum FrameKind : char { kStepFrame = 'S', kResultFrame = 'R', kErrorFrame = 'E' };
constexpr std::size_t kFrameHeader = 1 + sizeof(uint32_t);
constexpr auto kExitPollInterval = std::chrono::milliseconds(10);
// How often the parent of a run limited per call looks at the child's count of
// returned calls; the limit is kept to within this.
constexpr auto kLifePollInterval = std::chrono::milliseconds(50);

// Room for the name of the child's own work, a file name included.
constexpr std::size_t kOwnWorkNameSize = 256;

/// What the child tells the parent without the pipe: memory both see.
struct SharedState {
    /// Plug-in calls returned, for a run limited per call.
    std::atomic<uint64_t> calls{0};
    /// Where calls are marked as they start: the steady clock's nanoseconds at the
    /// start of the call in progress (0 between calls), and the calls timed so far.
    std::atomic<int64_t> callStart{0};
    std::atomic<uint64_t> timedCalls{0};
    std::atomic<int64_t> timeInCalls{0};
    std::atomic<int64_t> longestCall{0};
    /// Set while the child does work of its own (an encoder), named in `ownWork`.
    std::atomic<bool> inOwnWork{false};
    char ownWork[kOwnWorkNameSize] = {};
};
static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free,
              "shared between processes without a lock");

/// The state shared with the parent, in the child of runInChild; null elsewhere.
SharedState* childState = nullptr;

/// An anonymous mapping shared by the parent and the child it forks.
class SharedMapping {
public:
    SharedMapping() {
        void* page = mmap(nullptr, sizeof(SharedState), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) {
            throw std::runtime_error(std::string("cannot share memory with a child process: ") + std::strerror(errno));
        }
        state_ = new (page) SharedState;
    }
    ~SharedMapping() { munmap(state_, sizeof(SharedState)); }
    SharedMapping(const SharedMapping&) = delete;
    SharedMapping& operator=(const SharedMapping&) = delete;

    SharedState& state() const { return *state_; }

private:
    SharedState* state_ = nullptr;
};

void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) _exit(EXIT_FAILURE);  // the parent is gone; nobody to report to
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void writeFrame(int fd, FrameKind kind, std::string_view text) {
    char header[kFrameHeader];
    header[0] = kind;
    const auto length = static_cast<uint32_t>(text.size());
    std::memcpy(header + 1, &length, sizeof length);
    writeAll(fd, header, sizeof header);
    writeAll(fd, text.data(), text.size());
}

[[noreturn]] void runChildSide(int fd, const ChildWork& work, const ChildSettings& settings) {
#ifdef __linux__
    // A validator that is killed takes its children with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    if (!settings.keepOutput) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            close(null);
        }
    }
    const StepCallback step = [fd](std::string_view name) { writeFrame(fd, kStepFrame, name); };
    try {
        writeFrame(fd, kResultFrame, work(step));
    } catch (const std::exception& error) {
        writeFrame(fd, kErrorFrame, error.what());
    } catch (...) {
        writeFrame(fd, kErrorFrame, "an exception of unknown type");
    }
    // No exit handlers: they belong to the parent, and a plug-in's static
    // destructors are not under test here.
    _exit(EXIT_SUCCESS);
}

/// Parses complete frames from the front of `buffer` into `outcome`; returns whether one was a step.
bool takeFrames(std::string& buffer, ChildOutcome& outcome, bool& reported) {
    std::size_t position = 0;
    bool stepped = false;
    while (buffer.size() - position >= kFrameHeader) {
        uint32_t length = 0;
        std::memcpy(&length, buffer.data() + position + 1, sizeof length);
        if (buffer.size() - position - kFrameHeader < length) break;
        const char kind = buffer[position];
        std::string text = buffer.substr(position + kFrameHeader, length);
        if (kind == kStepFrame) {
            outcome.lastStep = std::move(text);
            stepped = true;
        } else {
            outcome.end = kind == kResultFrame ? ChildOutcome::End::Finished : ChildOutcome::End::Threw;
            outcome.text = std::move(text);
            reported = true;
        }
        position += kFrameHeader + length;
    }
    buffer.erase(0, position);
    return stepped;
}

std::string signalText(int signal) {
    const char* abbreviation = sigabbrev_np(signal);
    const char* description = strsignal(signal);
    std::string text = abbreviation != nullptr ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
    if (description != nullptr) text += std::string(" (") + description + ")";
    return text;
}

std::string secondsText(std::chrono::milliseconds duration) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g s", static_cast<double>(duration.count()) / 1000.0);
    return text;
}

std::string durationText(int64_t nanoseconds) {
    char text[32];
    const double seconds = static_cast<double>(nanoseconds) * 1e-9;
    if (seconds >= 1.0) {
        std::snprintf(text, sizeof text, "%.3g s", seconds);
    } else if (seconds >= 1e-3) {
        std::snprintf(text, sizeof text, "%.3g ms", seconds * 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.3g us", seconds * 1e6);
    }
    return text;
}

/// For a run that passed its limit while the plug-in's calls kept returning.
std::string slownessText(const SharedState& state, std::chrono::milliseconds limit) {
    const uint64_t calls = state.timedCalls.load(std::memory_order_relaxed);
    const int64_t total = state.timeInCalls.load(std::memory_order_relaxed);
    return "too slow: not done within " + secondsText(limit) + ", though every call into the plug-in returned; " +
           std::to_string(calls) + (calls == 1 ? " call" : " calls") + " took " + durationText(total) +
           ", the longest " + durationText(state.longestCall.load(std::memory_order_relaxed)) + ", " +
           durationText(total / static_cast<int64_t>(std::max<uint64_t>(calls, 1))) + " on average";
}

}  // namespace

namespace {
int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

void callStarted() {
    if (childState != nullptr) childState->callStart.store(steadyNanoseconds(), std::memory_order_relaxed);
}

void callReturned() {
    if (childState == nullptr) return;
    SharedState& state = *childState;
    // Only the child writes these; the parent reads them, so no read-modify-write is needed.
    if (const int64_t start = state.callStart.load(std::memory_order_relaxed); start != 0) {
        const int64_t took = steadyNanoseconds() - start;
        state.timeInCalls.store(state.timeInCalls.load(std::memory_order_relaxed) + took, std::memory_order_relaxed);
        state.longestCall.store(std::max(state.longestCall.load(std::memory_order_relaxed), took),
                                std::memory_order_relaxed);
        state.timedCalls.store(state.timedCalls.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        state.callStart.store(0, std::memory_order_relaxed);
    }
    state.calls.store(state.calls.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

OwnWork::OwnWork(const std::string& what) {
    if (childState != nullptr) {
        std::snprintf(childState->ownWork, sizeof childState->ownWork, "%s", what.c_str());
        childState->inOwnWork.store(true, std::memory_order_release);
    }
}

OwnWork::~OwnWork() {
    if (childState != nullptr) {
        childState->inOwnWork.store(false, std::memory_order_release);
    }
}

ChildOutcome runInChild(const ChildWork& work, const ChildSettings& settings) {
    const SharedMapping shared;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("cannot create a pipe: ") + std::strerror(errno));
    }
    // Whatever is buffered would otherwise be printed twice, once by each process.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);

    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        throw std::runtime_error(std::string("cannot start a child process: ") + std::strerror(errno));
    }
    if (child == 0) {
        close(fds[0]);
        childState = &shared.state();
        runChildSide(fds[1], work, settings);
    }
    close(fds[1]);

    auto deadline = std::chrono::steady_clock::now() + settings.timeout;
    uint64_t callsSeen = 0;
    // In a run limited per call, every sign of life starts the clock again.
    auto noteLife = [&](bool stepped) {
        if (!settings.timeoutPerCall) return;
        const uint64_t count = shared.state().calls.load(std::memory_order_relaxed);
        if (stepped || count != callsSeen) {
            callsSeen = count;
            deadline = std::chrono::steady_clock::now() + settings.timeout;
        }
    };
    auto remaining = [&] {
        noteLife(false);
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    };
    ChildOutcome outcome;
    std::string buffer;
    bool reported = false;
    bool timedOut = false;
    bool tooSlow = false;
    // Past the limit of a whole run, a call still running gets the rest of its own
    // limit: only a call that never returns within it is a hang.
    bool overtime = false;
    uint64_t callsAtLimit = 0;
    for (bool open = true; open;) {
        if (overtime && shared.state().calls.load(std::memory_order_relaxed) != callsAtLimit) {
            tooSlow = true;
            break;
        }
        const auto left = remaining();
        if (left.count() <= 0) {
            const int64_t callStart = shared.state().callStart.load(std::memory_order_relaxed);
            if (!overtime && !settings.timeoutPerCall && callStart != 0) {
                overtime = true;
                callsAtLimit = shared.state().calls.load(std::memory_order_relaxed);
                deadline = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(callStart)) + settings.timeout;
                continue;
            }
            tooSlow = !settings.timeoutPerCall && callStart == 0 &&
                      shared.state().timedCalls.load(std::memory_order_relaxed) > 0;
            timedOut = !tooSlow;
            break;
        }
        // poll takes milliseconds in an int.
        const auto wait = std::min(left, settings.timeoutPerCall || overtime ? std::chrono::milliseconds(kLifePollInterval)
                                                                              : std::chrono::milliseconds(INT_MAX));
        pollfd request{fds[0], POLLIN, 0};
        const int ready = poll(&request, 1, static_cast<int>(wait.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;  // the loop head sees the deadline
        char chunk[4096];
        const ssize_t got = read(fds[0], chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            open = false;
        } else {
            buffer.append(chunk, static_cast<std::size_t>(got));
            noteLife(takeFrames(buffer, outcome, reported));
        }
    }
    close(fds[0]);

    // The pipe is closed: the child is ending, or has closed it and goes on.
    if (tooSlow) timedOut = true;
    if (timedOut) kill(child, SIGKILL);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, timedOut ? 0 : WNOHANG);
        if (done == child) break;
        if (done < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (remaining().count() <= 0) {
            timedOut = true;
            kill(child, SIGKILL);
        } else {
            std::this_thread::sleep_for(kExitPollInterval);
        }
    }

    if (reported) return outcome;
    if (shared.state().inOwnWork.load(std::memory_order_acquire)) {
        outcome.ownWork.assign(shared.state().ownWork, strnlen(shared.state().ownWork, kOwnWorkNameSize));
    }
    if (tooSlow) {
        outcome.end = ChildOutcome::End::TooSlow;
        outcome.failure = slownessText(shared.state(), settings.timeout);
    } else if (timedOut && overtime) {
        outcome.end = ChildOutcome::End::TimedOut;
        outcome.failure = "hung: a call into the plug-in did not return within " + secondsText(settings.timeout);
    } else if (timedOut) {
        outcome.end = ChildOutcome::End::TimedOut;
        outcome.failure = "timed out after " + secondsText(settings.timeout);
    } else if (WIFSIGNALED(status)) {
        outcome.end = ChildOutcome::End::Crashed;
        outcome.failure = "crashed with " + signalText(WTERMSIG(status));
    } else {
        outcome.end = ChildOutcome::End::Exited;
        outcome.failure = "exited with status " + std::to_string(WEXITSTATUS(status));
    }
    return outcome;
}

ChildOutcome runHere(const ChildWork& work) {
    ChildOutcome outcome;
    const StepCallback step = [&outcome](std::string_view name) { outcome.lastStep = name; };
    try {
        outcome.text = work(step);
    } catch (const std::exception& error) {
        outcome.end = ChildOutcome::End::Threw;
        outcome.text = error.what();
    }
    return outcome;
}
