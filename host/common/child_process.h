// Runs a piece of work in a child process, so that a plug-in that crashes, aborts
// or hangs takes only that child down. The work names each step before it takes
// it; when the child dies, the step it died in is what the caller reports.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

using StepCallback = std::function<void(std::string_view)>;
/// The work: gets the callback that announces steps, returns its result text.
using ChildWork = std::function<std::string(const StepCallback& step)>;

struct ChildOutcome {
    /// TimedOut: a call did not return within the limit, or nothing says which
    /// call ran; TooSlow: the limit passed while the plug-in's calls kept returning.
    enum class End { Finished, Threw, Crashed, Exited, TimedOut, TooSlow };
    End end = End::Finished;
    /// The work's result (Finished) or the exception's message (Threw).
    std::string text;
    /// The last step announced before the end, empty if none.
    std::string lastStep;
    /// How the child ended when it did not finish: "crashed with SIGSEGV
    /// (Segmentation fault)", "exited with status 1", "timed out after 300 s",
    /// "too slow: ...".
    std::string failure;
    /// Set when the child ended in work of its own marked by OwnWork rather than
    /// in the plug-in: that work's name.
    std::string ownWork;
};

struct ChildSettings {
    std::chrono::milliseconds timeout{std::chrono::minutes(5)};
    /// Plug-ins print all sorts of things on both streams, and the report is easier
    /// to read without. Keep them to see a sanitizer's report or a plug-in's own
    /// account of a crash.
    bool keepOutput = false;
    /// Whether `timeout` limits the whole run, or each stretch between two signs
    /// that the work goes on: a step announced, or `callReturned` in the child.
    /// The latter fits a render, whose length follows its file while each plug-in
    /// call is short.
    bool timeoutPerCall = false;
};

/// In a child: the plug-in call in progress returned, which in a run limited per
/// call starts the clock again. Elsewhere it does nothing. Real-time safe: a few
/// relaxed atomic stores into memory shared with the parent.
void callReturned();
/// In a child: a plug-in call starts. Where calls are marked both ways, a run that
/// ends past its limit tells a hang (one call that does not return within the
/// limit) from slowness (calls that return, too slowly), with their times.
void callStarted();

/// Marks, for as long as it lives, work the child does on its own between plug-in
/// calls (encoding a file), so that a crash in it is not blamed on the plug-in.
/// `what` names it in messages ("encoder writing 'out.mp3'"). Does nothing
/// outside a child.
class OwnWork {
public:
    explicit OwnWork(const std::string& what);
    ~OwnWork();
    OwnWork(const OwnWork&) = delete;
    OwnWork& operator=(const OwnWork&) = delete;
};

/// Forks, runs `work` in the child and waits for it, at most `settings.timeout`.
ChildOutcome runInChild(const ChildWork& work, const ChildSettings& settings);

/// The same in this process, for debuggers: a crash ends the validator.
ChildOutcome runHere(const ChildWork& work);
