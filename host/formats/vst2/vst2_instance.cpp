/*
 * Drives one VST 2.4 effect through its C record. The constructor gets the record from the
 * library's entry point, checks it and opens it; later calls go through callPlugin to the
 * dispatcher or to the record's own function pointers. Control also runs the other way: the
 * plug-in calls hostCallback, which finds the instance and lets answer reply, partly from the
 * stored sample rate and block size. on_ follows resume and suspend so that the destructor knows
 * whether to switch off before closing.
 */
#include "host/formats/vst2/vst2_instance.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "host/common/quoted.h"
#include "host/formats/plugin_call.h"

namespace {

// Plug-ins often write more than the 8 to 64 bytes the convention allows, some a
// whole sentence, and hosts pass generous buffers for that reason. Ours are far
// larger than any text seen in the wild; what a plug-in leaves unterminated is cut.
constexpr std::size_t kTextBufferSize = 16384;

constexpr const char* kHostVendor = "Quillvane";
constexpr const char* kHostProduct = "Ombrelux Host";
constexpr VstIntPtr kHostVendorVersion = 1000;
constexpr VstIntPtr kLanguageEnglish = 1;

// Until the entry point has returned, the plug-in's requests carry a record we have
// not seen yet; this points at the instance whose entry point is running.
thread_local Vst2Instance* tStartingInstance = nullptr;

void copyText(const char* text, void* destination, std::size_t capacity) {
    if (destination == nullptr) {
        return;
    }
    // Cuts the text to the capacity, terminator included. The "%s" keeps a percent sign in the
    // text from being read as a format.
    std::snprintf(static_cast<char*>(destination), capacity, "%s", text);
}

std::string hexWord(VstInt32 value) {
    char text[16];
    // Eight digits even for negative values: -1 becomes 0xffffffff.
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(value));
    return text;
}

}  // namespace

Vst2Instance::Vst2Instance(const std::filesystem::path& pluginPath)
    : Vst2Instance(std::make_shared<const Vst2Library>(pluginPath)) {}

Vst2Instance::Vst2Instance(std::shared_ptr<const Vst2Library> library) : library_(std::move(library)) {
    const std::string name = quoted(library_->path());
    // Requests made from inside the entry point reach this instance and get the defaults, 44100 Hz
    // and 512 frames, since no setter can have run yet.
    tStartingInstance = this;
    AEffect* effect = callPlugin([&] { return library_->entryPoint()(&Vst2Instance::hostCallback); });
    tStartingInstance = nullptr;
    // The order of the three checks matters: each makes it possible to read the field that the
    // next one looks at.
    if (effect == nullptr) {
        throw PluginLoadError("plug-in " + name + " did not start: its entry point returned no effect");
    }
    if (effect->magic != kEffectMagic) {
        // Not our record format: nothing in it can be trusted, not even the close request.
        throw PluginLoadError(name + " is not a VST 2.4 plug-in: its effect record has the magic number " +
                              hexWord(effect->magic) + " instead of 'VstP'");
    }
    if (effect->dispatcher == nullptr) {
        throw PluginLoadError(name + " is not a usable VST 2.4 plug-in: its effect record has no dispatcher");
    }
    // Assigned only after the checks. A throw before this point leaves no finished object, so the
    // destructor does not run and sends no close request to a rejected record.
    effect_ = effect;
    // Must come before effOpen: tStartingInstance is null again, so requests made while opening
    // find the instance through this pointer. It also ties the record to this object's address.
    effect_->user = this;
    dispatch(effOpen);
}

Vst2Instance::~Vst2Instance() {
    // Switching off has to come first, as the record must not be touched after the close request.
    // library_ is released only after this body, so the instance still holds the library while the
    // plug-in closes.
    if (on_) {
        suspend();
    }
    // The close request makes the plug-in delete its record.
    dispatch(effClose);
}

VstIntPtr Vst2Instance::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) const {
    return callPlugin([&] { return effect_->dispatcher(effect_, opcode, index, value, ptr, opt); });
}

std::string Vst2Instance::askText(VstInt32 opcode, VstInt32 index) const {
    // Filled with zeros, so a plug-in that writes nothing yields an empty string.
    std::vector<char> text(kTextBufferSize, '\0');
    dispatch(opcode, index, 0, text.data());
    // Stops at the first zero, or at the end of the buffer if the plug-in left none.
    const auto end = std::find(text.begin(), text.end(), '\0');
    return std::string(text.begin(), end);
}

Vst2Identity Vst2Instance::identity() const {
    Vst2Identity id;
    id.effectName = askText(effGetEffectName, 0);
    id.vendor = askText(effGetVendorString, 0);
    id.product = askText(effGetProductString, 0);
    // The dispatcher's replies are pointer-sized and are narrowed to 32 bits; the other numbers
    // are read straight from the record.
    id.vendorVersion = static_cast<VstInt32>(dispatch(effGetVendorVersion));
    id.version = effect_->version;
    id.vstVersion = static_cast<VstInt32>(dispatch(effGetVstVersion));
    id.uniqueId = effect_->uniqueID;
    id.category = static_cast<VstInt32>(dispatch(effGetPlugCategory));
    id.numInputs = effect_->numInputs;
    id.numOutputs = effect_->numOutputs;
    id.numParams = effect_->numParams;
    id.numPrograms = effect_->numPrograms;
    id.initialDelay = effect_->initialDelay;
    id.flags = effect_->flags;
    return id;
}

bool Vst2Instance::canProcessReplacing() const {
    // The flag is only the plug-in's claim; processReplacing calls the pointer without testing it,
    // so ask here first.
    return (effect_->flags & effFlagsCanReplacing) != 0 && effect_->processReplacing != nullptr;
}

void Vst2Instance::setSampleRate(float rate) {
    // Stored before the plug-in is told, so that if it asks the host for the rate during this call
    // it hears the new one. The rate travels in the float argument.
    sampleRate_ = rate;
    dispatch(effSetSampleRate, 0, 0, nullptr, rate);
}

void Vst2Instance::setBlockSize(VstInt32 frames) {
    // Stored first for the same reason as the sample rate; the frame count travels in the value
    // argument.
    blockSize_ = frames;
    dispatch(effSetBlockSize, 0, frames);
}

void Vst2Instance::setProgram(VstInt32 index) { dispatch(effSetProgram, 0, index); }

VstInt32 Vst2Instance::currentProgram() const { return static_cast<VstInt32>(dispatch(effGetProgram)); }

std::string Vst2Instance::programName(VstInt32 index) const { return askText(effGetProgramNameIndexed, index); }

std::string Vst2Instance::parameterName(VstInt32 index) const { return askText(effGetParamName, index); }
std::string Vst2Instance::parameterLabel(VstInt32 index) const { return askText(effGetParamLabel, index); }
std::string Vst2Instance::parameterDisplay(VstInt32 index) const { return askText(effGetParamDisplay, index); }

float Vst2Instance::parameter(VstInt32 index) const {
    // Parameters have their own function pointers in the record and bypass the dispatcher. The
    // index is passed on as it is, so callers keep it between 0 and numParams() - 1.
    return callPlugin([&] { return effect_->getParameter(effect_, index); });
}

void Vst2Instance::setParameter(VstInt32 index, float value) {
    callPlugin([&] { effect_->setParameter(effect_, index, value); });
}

void Vst2Instance::resume() {
    dispatch(effMainsChanged, 0, 1);
    // Set only once the plug-in has returned: if the call throws, the effect does not count as
    // switched on.
    on_ = true;
}

void Vst2Instance::suspend() {
    dispatch(effMainsChanged, 0, 0);
    on_ = false;
}

void Vst2Instance::processReplacing(float** inputs, float** outputs, VstInt32 frames) {
    callPlugin([&] { effect_->processReplacing(effect_, inputs, outputs, frames); });
}

VstIntPtr VSTCALLBACK Vst2Instance::hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                   VstIntPtr value, void* ptr, float opt) {
    // The record's own pointer comes first. A null record, or one whose user field is not filled
    // in yet, falls back to the instance whose entry point is running on this thread.
    Vst2Instance* self = effect != nullptr && effect->user != nullptr ? static_cast<Vst2Instance*>(effect->user)
                                                                        : tStartingInstance;
    // Answered without an instance, since plug-ins commonly ask for the version first. Other
    // requests get 0 when no instance is found.
    if (opcode == audioMasterVersion) {
        return kVstVersion;
    }
    return self != nullptr ? self->answer(opcode, index, value, ptr, opt) : 0;
}

VstIntPtr Vst2Instance::answer(VstInt32 opcode, VstInt32 /*index*/, VstIntPtr /*value*/, void* ptr,
                                 float /*opt*/) {
    switch (opcode) {
        case audioMasterGetSampleRate:
            // The reply is an integer, so a fraction is dropped: 44100.5 is reported as 44100.
            return static_cast<VstIntPtr>(sampleRate_);
        case audioMasterGetBlockSize:
            return blockSize_;
        case audioMasterGetVendorString:
            copyText(kHostVendor, ptr, kVstMaxVendorStrLen);
            return 1;
        case audioMasterGetProductString:
            copyText(kHostProduct, ptr, kVstMaxProductStrLen);
            return 1;
        case audioMasterGetVendorVersion:
            return kHostVendorVersion;
        case audioMasterGetLanguage:
            return kLanguageEnglish;
        // 1 means yes. Any other question gets 0, which in VST 2.4 means "don't know", not a firm
        // no.
        case audioMasterCanDo:
            // Instruments ask before they expect notes from the host.
            return ptr != nullptr && (std::strcmp(static_cast<const char*>(ptr), "sendVstEvents") == 0 ||
                                      std::strcmp(static_cast<const char*>(ptr), "sendVstMidiEvent") == 0)
                       ? 1
                       : 0;
        case audioMasterIOChanged:
            // Accepted: the renderer reads the delay afresh after every block.
            return 1;
        default:
            // Everything else (time info, events, window sizes, automation) has no
            // meaning for an offline render: "not supported".
            return 0;
    }
}
