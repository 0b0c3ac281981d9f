// A VST 2.4 plug-in behind the format-neutral interface, driven through our loader.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "host/formats/plugin.h"
#include "host/formats/vst2/vst2_events.h"
#include "host/formats/vst2/vst2_instance.h"

/// The name of a VST 2.4 plug-in category ("effect", "synth", ...), null for a
/// number the format does not define.
const char* vstCategoryName(VstInt32 category);

class Vst2Plugin : public Plugin {
public:
    /// Loads the binary and opens one effect; throws `PluginLoadError`, also when
    /// the effect claims counts beyond any real plug-in's.
    explicit Vst2Plugin(const std::filesystem::path& binary);
    /// Opens one more effect from a binary already loaded, taking the effect's word
    /// for its counts and asking nothing else: for a host that judges the plug-in.
    explicit Vst2Plugin(std::shared_ptr<const Vst2Library> library);
    ~Vst2Plugin() override;

    PluginDescription description() const override;
    int audioInputs() const override { return instance_.numInputs(); }
    int audioOutputs() const override { return instance_.numOutputs(); }
    using Plugin::prepare;
    void prepare(double sampleRate, int maxBlockFrames, int usualBlockFrames) override;
    double sampleRate() const override { return instance_.sampleRate(); }
    int maxBlockFrames() const override { return maxBlockFrames_; }

    int parameterCount() const override { return instance_.numParams(); }
    ParameterInfo parameterInfo(int index) const override;
    float parameter(int index) const override { return instance_.parameter(index); }
    void setParameter(int index, float value) override { instance_.setParameter(index, value); }
    std::string parameterDisplay(int index) const override;

    int programCount() const override { return instance_.numPrograms(); }
    std::string programName(int index) const override { return instance_.programName(index); }
    void selectProgram(int index) override { instance_.setProgram(index); }
    int currentProgram() const override { return instance_.currentProgram(); }

    int latency() const override { return instance_.initialDelay(); }

    void activate() override {
        rewindNotes();
        instance_.resume();
    }
    void deactivate() override { instance_.suspend(); }
    bool isActive() const override { return instance_.isOn(); }

    std::string whyCannotProcess() const override;
    void process(const float* const* inputs, float* const* outputs, int frames) override;
    void processOnBuffers(float* const* inputs, float* const* outputs, int frames) override {
        sendDueNotes(frames);
        instance_.processReplacing(const_cast<float**>(inputs), const_cast<float**>(outputs), frames);
    }
    bool isInstrument() const override;
    bool acceptsNotes() const override;
    bool changesDuringProcess() const override { return true; }

    /// The effect itself, for what only VST 2.4 has (unique ID, flags, opcodes).
    Vst2Instance& instance() { return instance_; }
    const Vst2Instance& instance() const { return instance_; }

private:
    /// Notes handed over in one effProcessEvents call; more are sent in several.
    static constexpr int kNotesPerList = 16;

    void makeScratch();
    void sendDueNotes(int frames);

    Vst2Instance instance_;
    int maxBlockFrames_;
    std::vector<float> defaults_;  // the values the freshly opened effect reported
    // The effect's process call takes writable inputs, and some plug-ins do write
    // into them; it gets copies so that the caller's stay as they were.
    std::vector<std::vector<float>> inputCopies_;
    std::vector<float*> inputPointers_;
    VstMidiEvent midiEvents_[kNotesPerList];
    VstEventList<kNotesPerList> eventList_;
};
