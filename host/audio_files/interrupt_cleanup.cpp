/*
 * Shares one path buffer and one flag between ordinary code and a signal handler. Registering a
 * file fills the buffer and then sets the flag; the handler unlinks the path only while the flag
 * is set, then restores the default action and raises the signal again. The guard class blocks the
 * same three signals for as long as it lives.
 */
#include "host/audio_files/interrupt_cleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

constexpr int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP};

char gPartFile[PATH_MAX];
std::atomic<bool> gArmed{false};
bool gInstalled = false;

extern "C" void removePartAndEnd(int signal) {
    if (gArmed.load()) {
        unlink(gPartFile);
    }
    // The default action ends the program the way the sender expects (the shell
    // sees an interrupted command, not a failed one).
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
    // The signal is blocked while its handler runs, so this one stays pending and ends the program
    // once the handler returns.
    raise(signal);
}

void installHandlers() {
    struct sigaction action {};
    action.sa_handler = removePartAndEnd;
    sigemptyset(&action.sa_mask);
    for (const int signal : kInterruptions) {
        // Blocks all three during the handler, so a second signal cannot break into it.
        sigaddset(&action.sa_mask, signal);
    }
    for (const int signal : kInterruptions) {
        struct sigaction previous {};
        sigaction(signal, nullptr, &previous);
        // A signal ignored by whoever started us (nohup) stays ignored.
        if (previous.sa_handler != SIG_IGN) {
            sigaction(signal, &action, nullptr);
        }
    }
    gInstalled = true;
}

}  // namespace

bool removeOnInterrupt(const std::filesystem::path& partFile) {
    const std::string& name = partFile.native();
    // An equal length is refused too, since the terminating null needs a byte.
    if (name.size() >= sizeof gPartFile) {
        return false;
    }
    if (!gInstalled) {
        installHandlers();
    }
    // Disarmed while the buffer changes, or a signal in mid-copy could unlink a half-written path.
    gArmed.store(false);
    std::memcpy(gPartFile, name.c_str(), name.size() + 1);
    gArmed.store(true);
    return true;
}

void forgetOnInterrupt() { gArmed.store(false); }

InterruptionsHeld::InterruptionsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : kInterruptions) {
        sigaddset(&held, signal);
    }
    // Saving the old mask lets guards nest: an inner one restores a mask that still blocks.
    sigprocmask(SIG_BLOCK, &held, &previous_);
}

InterruptionsHeld::~InterruptionsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
