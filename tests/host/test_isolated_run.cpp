// What a command says when its child process ends badly: the plug-in is blamed
// only for what happened in the plug-in.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <string>

#include "host/commands/isolated_plugin_run.h"

namespace {

using namespace std::chrono_literals;

std::string messageOf(const ChildWork& work) {
    try {
        runPluginIsolated("'fixture.so'", work, 10s);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(no error)";
}

// SIGKILL stands in for an encoder's abort(): no core file, no sanitizer report.
TEST(IsolatedRun, ACrashInTheEncoderIsTheEncodersNotThePluginsFault) {
    const std::string message = messageOf([](const StepCallback& step) -> std::string {
        step("processing audio");
        const OwnWork encoding("encoder writing 'out.mp3'");
        std::raise(SIGKILL);
        return "";
    });
    EXPECT_EQ(message.rfind("the encoder writing 'out.mp3' crashed with SIGKILL", 0), 0u) << message;
    EXPECT_NE(message.find("the plug-in 'fixture.so' is not at fault"), std::string::npos) << message;
}

TEST(IsolatedRun, ACrashAfterTheEncoderReturnedIsThePlugins) {
    const std::string message = messageOf([](const StepCallback& step) -> std::string {
        step("processing audio");
        { const OwnWork encoding("encoder writing 'out.mp3'"); }
        std::raise(SIGKILL);
        return "";
    });
    EXPECT_EQ(message.rfind("the plug-in 'fixture.so' crashed with SIGKILL", 0), 0u) << message;
    EXPECT_NE(message.find("while processing audio"), std::string::npos) << message;
}

}  // namespace
