#include "host/common/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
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

/// Parses complete frames from the front of `buffer` into `outcome`.
void takeFrames(std::string& buffer, ChildOutcome& outcome, bool& reported) {
    std::size_t position = 0;
    while (buffer.size() - position >= kFrameHeader) {
        uint32_t length = 0;
        std::memcpy(&length, buffer.data() + position + 1, sizeof length);
        if (buffer.size() - position - kFrameHeader < length) break;
        const char kind = buffer[position];
        std::string text = buffer.substr(position + kFrameHeader, length);
        if (kind == kStepFrame) {
            outcome.lastStep = std::move(text);
        } else {
            outcome.end = kind == kResultFrame ? ChildOutcome::End::Finished : ChildOutcome::End::Threw;
            outcome.text = std::move(text);
            reported = true;
        }
        position += kFrameHeader + length;
    }
    buffer.erase(0, position);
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

}  // namespace

ChildOutcome runInChild(const ChildWork& work, const ChildSettings& settings) {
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
        runChildSide(fds[1], work, settings);
    }
    close(fds[1]);

    const auto deadline = std::chrono::steady_clock::now() + settings.timeout;
    auto remaining = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    };
    ChildOutcome outcome;
    std::string buffer;
    bool reported = false;
    bool timedOut = false;
    for (bool open = true; open;) {
        const auto left = remaining();
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd request{fds[0], POLLIN, 0};
        const int ready = poll(&request, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;  // the loop head sees the deadline
        char chunk[4096];
        const ssize_t got = read(fds[0], chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            open = false;
        } else {
            buffer.append(chunk, static_cast<std::size_t>(got));
            takeFrames(buffer, outcome, reported);
        }
    }
    close(fds[0]);

    // The pipe is closed: the child is ending, or has closed it and goes on.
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
    if (timedOut) {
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
