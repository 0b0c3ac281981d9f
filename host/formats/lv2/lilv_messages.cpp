/*
 * Silences stderr for a scope by pointing its descriptor at /dev/null and restoring a saved
 * duplicate afterwards.
 */
#include "host/formats/lv2/lilv_messages.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<bool> gShown{false};

}  // namespace

void showLilvMessages(bool shown) { gShown = shown; }

LilvMessagesHeld::LilvMessagesHeld() {
    if (gShown) return;
    // Flushed first so that text already buffered still reaches the real stderr.
    std::fflush(stderr);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere < 0) return;
    savedStderr_ = ::dup(STDERR_FILENO);
    if (savedStderr_ >= 0) ::dup2(nowhere, STDERR_FILENO);
    ::close(nowhere);
}

LilvMessagesHeld::~LilvMessagesHeld() {
    if (savedStderr_ < 0) return;
    std::fflush(stderr);
    ::dup2(savedStderr_, STDERR_FILENO);
    ::close(savedStderr_);
}
