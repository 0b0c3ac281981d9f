// lilv writes what it finds wrong (Turtle it cannot parse, a library it cannot
// open) straight to stderr, in its own words and for every bundle it reads. The
// host says what is wrong in its own errors instead, and shows lilv's lines only
// when the user asks for them.
#pragma once

/// Whether lilv's lines reach stderr; by default they do not.
void showLilvMessages(bool shown);

/// While alive, and unless lilv's lines are shown, what is written to stderr is
/// held back. Only around lilv's calls that read descriptions or open libraries,
/// on the thread that loads plug-ins, never while audio runs.
class LilvMessagesHeld {
public:
    LilvMessagesHeld();
    ~LilvMessagesHeld();
    LilvMessagesHeld(const LilvMessagesHeld&) = delete;
    LilvMessagesHeld& operator=(const LilvMessagesHeld&) = delete;

private:
    int savedStderr_ = -1;
};
