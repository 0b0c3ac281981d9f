/*
 * Runs the host program as a child process with its output redirected into files. startHost forks
 * and returns at once with the process id and a capture folder; finishHost waits for that child,
 * reads both captures and deletes the folder, so it can be called once per started host. runHost
 * chains the two.
 */
#include "host_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The process id separates test processes running side by side, and the counter separates runs
// within one process.
std::filesystem::path freshCaptureFolder() {
    static std::atomic<int> runs{0};
    return std::filesystem::temp_directory_path() /
           ("ombrelux-run-" + std::to_string(getpid()) + "-" + std::to_string(runs++));
}

}  // namespace

RunningHost startHost(const std::vector<std::string>& arguments, const std::filesystem::path& workingDirectory,
                      const HostRunLimits& limits) {
    RunningHost running;
    running.captureFolder = freshCaptureFolder();
    std::filesystem::create_directories(running.captureFolder);
    const auto outPath = running.captureFolder / "stdout";
    const auto errPath = running.captureFolder / "stderr";

    std::vector<std::string> argv = {limits.program.empty() ? std::string(OMBRELUX_HOST_PATH) : limits.program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (auto& argument : argv) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    // putenv keeps a pointer to the string it is given instead of copying it, so the entries must
    // be modifiable and stay alive until execv.
    std::vector<std::string> environment = limits.environment;

    running.pid = fork();
    if (running.pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (running.pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0 ||
            chdir(workingDirectory.c_str()) != 0) {
            // _exit ends the child without running the exit handlers or flushing the stream
            // buffers it inherited from the test process.
            _exit(127);
        }
        for (auto& entry : environment) {
            putenv(entry.data());
        }
        if (limits.maxFileBytes) {
            // Past the limit a write fails with EFBIG, as on a full disk, instead of
            // the default signal ending the process.
            signal(SIGXFSZ, SIG_IGN);
            // The limit and the ignored signal both survive execv, so they apply to the program
            // itself.
            const rlimit limit{static_cast<rlim_t>(*limits.maxFileBytes), static_cast<rlim_t>(*limits.maxFileBytes)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    return running;
}

HostRun finishHost(const RunningHost& running) {
    int status = 0;
    waitpid(running.pid, &status, 0);
    HostRun run;
    // A program killed by SIGKILL, signal 9, is reported as 137.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = contentsOf(running.captureFolder / "stdout");
    run.err = contentsOf(running.captureFolder / "stderr");
    std::filesystem::remove_all(running.captureFolder);
    return run;
}

HostRun runHost(const std::vector<std::string>& arguments, const std::filesystem::path& workingDirectory,
                const HostRunLimits& limits) {
    return finishHost(startHost(arguments, workingDirectory, limits));
}
