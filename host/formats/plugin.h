// What a host needs of a plug-in, whatever its format: who it is, its parameters
// with their ranges and texts, its programs or presets, its delay, and audio
// processing in blocks between activate and deactivate. Beyond what the commands
// use, what a host that probes plug-ins needs: calls on its own buffers, a delay
// not known yet, and whether changes may arrive during a call. One implementation
// per format sits in the folder of that format; what only one format has is there.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/formats/plugin_load_error.h"

enum class PluginFormat { Vst2, Lv2 };

/// "VST 2.4" or "LV2", as the user reads it.
const char* formatName(PluginFormat format);

/// A labelled value a parameter offers (a switch position, an enumeration entry).
struct ScalePoint {
    std::string label;
    float value = 0.0f;
};

/// One parameter. Values are in the parameter's own range: 0 to 1 for VST 2.4
/// parameters, the control port's minimum to maximum for LV2.
struct ParameterInfo {
    std::string symbol;  // VST 2.4: the index as text; LV2: the port symbol
    std::string name;
    std::string unit;    // VST 2.4: the label the plug-in shows; LV2: the unit's symbol
    float minimum = 0.0f;
    float maximum = 1.0f;
    /// False where the plug-in declares no minimum or no maximum (an LV2 port may
    /// leave them out): any finite value goes, and minimum and maximum are only the
    /// 0 to 1 a sweep or a slider starts from.
    bool rangeDeclared = true;
    float defaultValue = 0.0f;
    bool integer = false;      // only whole numbers mean something
    bool enumeration = false;  // only the scale points mean something
    std::vector<ScalePoint> scalePoints;
};

/// What the plug-in says about itself, in the terms both formats share.
struct PluginDescription {
    PluginFormat format = PluginFormat::Vst2;
    std::string location;  // VST 2.4: the binary; LV2: the plug-in's URI
    std::string name;
    std::string author;
    std::string kind;  // VST 2.4: the category; LV2: the plug-in class
    int audioInputs = 0;
    int audioOutputs = 0;
};

/// A MIDI message for the plug-in, at a frame counted from the last activation.
struct NoteEvent {
    long frame = 0;
    uint8_t midi[3] = {};
};

class Plugin {
public:
    virtual ~Plugin() = default;

    virtual PluginDescription description() const = 0;
    /// The counts the description gives, without asking for anything else.
    virtual int audioInputs() const = 0;
    virtual int audioOutputs() const = 0;

    /// The sample rate and the most frames any process call will carry. Call it
    /// before choosing a program or parameters, and only while deactivated: an
    /// LV2 plug-in learns its rate when it is made, and is made again for a new one.
    void prepare(double sampleRate, int maxBlockFrames) { prepare(sampleRate, maxBlockFrames, maxBlockFrames); }
    /// The same, with the usual length of a call announced apart from the longest
    /// (LV2's nominal block length; VST 2.4 has no such figure: its block size is
    /// the longest call, which plug-ins size their buffers from).
    virtual void prepare(double sampleRate, int maxBlockFrames, int usualBlockFrames) = 0;
    virtual double sampleRate() const = 0;
    virtual int maxBlockFrames() const = 0;

    virtual int parameterCount() const = 0;
    virtual ParameterInfo parameterInfo(int index) const = 0;
    virtual float parameter(int index) const = 0;
    /// `value` in the parameter's own range; what the plug-in does with values
    /// outside it is its own affair.
    virtual void setParameter(int index, float value) = 0;
    /// The value as the plug-in shows it to a user, without the unit (`ParameterInfo::unit`):
    /// a scale point's label where the value has one.
    virtual std::string parameterDisplay(int index) const = 0;

    /// VST 2.4 programs, or LV2 presets in the order of their labels.
    virtual int programCount() const = 0;
    virtual std::string programName(int index) const = 0;
    virtual void selectProgram(int index) = 0;
    /// What the last `selectProgram` found wrong with the program and mended or
    /// left out, one sentence each, for the user.
    virtual std::vector<std::string> programWarnings() const { return {}; }
    /// The program in force, -1 for none: a VST 2.4 plug-in always has one, an
    /// LV2 plug-in only once a preset was applied.
    virtual int currentProgram() const = 0;

    /// The delay the plug-in reports now, in frames; read afresh on every call,
    /// since plug-ins may change it once audio runs.
    virtual int latency() const = 0;
    /// The delay exactly as the plug-in states it, which may be fractional, negative
    /// or not a number (an LV2 latency port is a float): what hosts judge before
    /// trusting `latency`.
    virtual double statedLatency() const { return latency(); }
    /// False while the plug-in has not told its delay yet: an LV2 latency port is
    /// written only while the plug-in runs.
    virtual bool latencyKnown() const { return true; }

    /// Switching on clears the plug-in's audio state; switching off allows `prepare`.
    virtual void activate() = 0;
    virtual void deactivate() = 0;
    virtual bool isActive() const = 0;

    /// Empty when `process` can be called; otherwise why not, in words for the user.
    virtual std::string whyCannotProcess() const { return {}; }

    /// One block: `inputs` and `outputs` hold one buffer per audio input and output
    /// of at least `frames` samples, `frames` at most `maxBlockFrames()`. The
    /// inputs are left as they were.
    virtual void process(const float* const* inputs, float* const* outputs, int frames) = 0;

    /// One block on the caller's own buffers, handed to the plug-in as they are, so
    /// that what it does with them stays visible: outputs may be the inputs
    /// themselves or cross them, and the plug-in may write into the inputs.
    /// `frames` at most the longest block prepared.
    virtual void processOnBuffers(float* const* inputs, float* const* outputs, int frames) = 0;
    /// Whether outputs may share the buffers of the inputs (LV2: no lv2:inPlaceBroken).
    virtual bool worksInPlace() const { return true; }
    /// Whether it says it is an instrument (VST 2.4: a synth; LV2: lv2:InstrumentPlugin).
    virtual bool isInstrument() const { return false; }
    /// Whether it takes MIDI notes (VST 2.4: a synth, or one that can do
    /// "receiveVstMidiEvent"; LV2: an event input that supports midi:MidiEvent).
    virtual bool acceptsNotes() const { return false; }
    /// Notes to play from the next activation on, in order of their frames: each
    /// goes to the plug-in with the process call that reaches its frame, from
    /// records the format keeps ready, so that the calls allocate nothing. Only
    /// where `acceptsNotes`.
    void playNotes(std::vector<NoteEvent> notes) {
        notes_ = std::move(notes);
        rewindNotes();
    }

    /// Whether parameters and programs may change while a process call runs on
    /// another thread (VST 2.4), or only between calls (LV2, where the ports are the
    /// host's memory that the plug-in reads during `run`).
    virtual bool changesDuringProcess() const = 0;

protected:
    /// On activation: the notes start again from the first.
    void rewindNotes() {
        notePosition_ = 0;
        nextNote_ = 0;
    }
    /// In a process call of `frames`: the notes it reaches, and its first frame
    /// counted from activation (a note's frame in the call is its frame less that).
    struct DueNotes {
        std::span<const NoteEvent> notes;
        long callStart = 0;
    };
    DueNotes notesDue(int frames) {
        const long start = notePosition_;
        const std::size_t first = nextNote_;
        notePosition_ += frames > 0 ? frames : 0;
        while (nextNote_ < notes_.size() && notes_[nextNote_].frame < notePosition_) ++nextNote_;
        return {std::span<const NoteEvent>(notes_).subspan(first, nextNote_ - first), start};
    }

private:
    std::vector<NoteEvent> notes_;
    long notePosition_ = 0;
    std::size_t nextNote_ = 0;
};
