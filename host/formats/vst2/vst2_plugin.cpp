/*
 * Adapts one VST 2.4 effect to the host's Plugin interface by forwarding to a Vst2Instance.
 * Preparing sets rate and block size and then rebuilds the scratch input buffers, which must match
 * the block size. For a process call, the inputs are copied to scratch, the notes due are sent,
 * and the effect renders the block. The constructor that takes a path also checks the effect's
 * counts and records its initial parameter values as defaults.
 */
#include "host/formats/vst2/vst2_plugin.h"

#include <algorithm>
#include <string>
#include <utility>

#include "host/formats/plugin_limits.h"

namespace {

// Indexed by the format's category number, so the order must stay as it is. The twelve entries
// cover 0 to 11; for 12, vstCategoryName returns null and categoryName gives "category 12".
constexpr const char* kCategoryNames[] = {
    "unknown", "effect",  "synth",       "analysis",        "mastering", "spatializer",
    "room fx", "surround fx", "restoration", "offline process", "shell",     "generator",
};

std::string categoryName(VstInt32 category) {
    const char* name = vstCategoryName(category);
    return name != nullptr ? name : "category " + std::to_string(category);
}

}  // namespace

const char* vstCategoryName(VstInt32 category) {
    const bool known = category >= 0 && category < static_cast<VstInt32>(std::size(kCategoryNames));
    return known ? kCategoryNames[category] : nullptr;
}

Vst2Plugin::Vst2Plugin(const std::filesystem::path& binary) : instance_(binary), maxBlockFrames_(instance_.blockSize()) {
    // Before anything is read per parameter: the counts come from the plug-in.
    checkPluginCounts(*this);
    // Read before a program or parameter can be set through this object; parameterInfo reports
    // these values as the defaults.
    for (VstInt32 index = 0; index < instance_.numParams(); ++index) {
        defaults_.push_back(instance_.parameter(index));
    }
    makeScratch();
}

Vst2Plugin::Vst2Plugin(std::shared_ptr<const Vst2Library> library)
    : instance_(std::move(library)), maxBlockFrames_(instance_.blockSize()) {
    // The counts are not checked and defaults_ stays empty here, so parameterInfo gives 0 as the
    // default value.
    makeScratch();
}

Vst2Plugin::~Vst2Plugin() = default;

PluginDescription Vst2Plugin::description() const {
    const Vst2Identity id = instance_.identity();
    PluginDescription description;
    description.format = PluginFormat::Vst2;
    description.location = instance_.path().string();
    description.name = id.effectName.empty() ? id.product : id.effectName;
    description.author = id.vendor;
    description.kind = categoryName(id.category);
    description.audioInputs = id.numInputs;
    description.audioOutputs = id.numOutputs;
    return description;
}

void Vst2Plugin::prepare(double sampleRate, int maxBlockFrames, int /*usualBlockFrames*/) {
    // The format has one figure, the longest call to come, which plug-ins size
    // their buffers from; a usual length has no place in it.
    instance_.setSampleRate(static_cast<float>(sampleRate));
    instance_.setBlockSize(maxBlockFrames);
    maxBlockFrames_ = maxBlockFrames;
    // Must follow the assignment above, because the buffers are sized from maxBlockFrames_.
    makeScratch();
}

void Vst2Plugin::makeScratch() {
    // Negative figures are clamped to 0, since the cast to size_t would turn -1 into an enormous
    // size. Two inputs at 512 frames give two buffers of 512 zeros.
    inputCopies_.assign(static_cast<size_t>(std::max<VstInt32>(0, instance_.numInputs())),
                        std::vector<float>(static_cast<size_t>(std::max(0, maxBlockFrames_)), 0.0f));
    // The pointers refer into the vectors just replaced, so the old ones are invalid and the list
    // is rebuilt with them.
    inputPointers_.clear();
    for (auto& copy : inputCopies_) {
        inputPointers_.push_back(copy.data());
    }
}

ParameterInfo Vst2Plugin::parameterInfo(int index) const {
    ParameterInfo info;
    info.symbol = std::to_string(index);
    info.name = instance_.parameterName(index);
    info.unit = instance_.parameterLabel(index);
    info.minimum = 0.0f;
    info.maximum = 1.0f;
    info.defaultValue = index < static_cast<int>(defaults_.size()) ? defaults_[static_cast<size_t>(index)] : 0.0f;
    return info;
}

std::string Vst2Plugin::parameterDisplay(int index) const { return instance_.parameterDisplay(index); }

std::string Vst2Plugin::whyCannotProcess() const {
    return instance_.canProcessReplacing() ? "" : "the plug-in does not offer the replacing process call";
}

bool Vst2Plugin::isInstrument() const {
    // Either sign is enough: the synth flag or the synth category.
    return (instance_.effect()->flags & effFlagsIsSynth) != 0 ||
           instance_.dispatch(effGetPlugCategory) == kPlugCategSynth;
}

bool Vst2Plugin::acceptsNotes() const {
    char query[] = "receiveVstMidiEvent";
    // effCanDo answers 1 for yes; "don't know" (0) and "no" (-1) both count as not accepting
    // notes, unless the effect is an instrument.
    return isInstrument() || instance_.dispatch(effCanDo, 0, 0, query) == 1;
}

void Vst2Plugin::sendDueNotes(int frames) {
    const DueNotes due = notesDue(frames);
    for (std::size_t sent = 0; sent < due.notes.size();) {
        // Takes at most one list's worth per round: 40 due notes go out as 16, 16 and 8. With none
        // due, nothing is dispatched.
        const std::size_t count = std::min<std::size_t>(kNotesPerList, due.notes.size() - sent);
        for (std::size_t i = 0; i < count; ++i) {
            const NoteEvent& note = due.notes[sent + i];
            VstMidiEvent& event = midiEvents_[i];
            event = VstMidiEvent{};
            // The effect wants the offset within this call: a note at frame 1000 in a call that
            // starts at 960 gets 40.
            event.deltaFrames = static_cast<VstInt32>(note.frame - due.callStart);
            event.flags = kVstMidiEventIsRealtime;
            for (int b = 0; b < 3; ++b) event.midiData[b] = static_cast<char>(note.midi[b]);
            eventList_.events[i] = &event;
        }
        eventList_.numEvents = static_cast<VstInt32>(count);
        instance_.dispatch(effProcessEvents, 0, 0, &eventList_);
        sent += count;
    }
}

void Vst2Plugin::process(const float* const* inputs, float* const* outputs, int frames) {
    for (size_t channel = 0; channel < inputCopies_.size(); ++channel) {
        // The copy has no bound of its own, so `frames` must not exceed the maxBlockFrames_ the
        // scratch buffers were made for.
        std::copy_n(inputs[channel], frames, inputCopies_[channel].data());
    }
    // Notes go before the audio call, because the effect applies them to the block it renders
    // next.
    sendDueNotes(frames);
    instance_.processReplacing(inputPointers_.data(), const_cast<float**>(outputs), frames);
}
