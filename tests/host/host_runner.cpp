#include "host_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace

HostRun runHost(const std::vector<std::string>& arguments, const std::filesystem::path& workingDirectory,
                const HostRunLimits& limits) {
    const auto captureFolder = std::filesystem::temp_directory_path() / ("ombrelux-run-" + std::to_string(getpid()));
    std::filesystem::create_directories(captureFolder);
    const auto outPath = captureFolder / "stdout";
    const auto errPath = captureFolder / "stderr";

    std::vector<std::string> argv = {OMBRELUX_HOST_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (auto& argument : argv) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0 ||
            chdir(workingDirectory.c_str()) != 0) {
            _exit(127);
        }
        if (limits.maxFileBytes) {
            // Past the limit a write fails with EFBIG, as on a full disk, instead of
            // the default signal ending the process.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(*limits.maxFileBytes), static_cast<rlim_t>(*limits.maxFileBytes)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    HostRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = contentsOf(outPath);
    run.err = contentsOf(errPath);
    std::filesystem::remove_all(captureFolder);
    return run;
}
