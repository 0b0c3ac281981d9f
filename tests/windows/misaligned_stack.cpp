#include "tests/windows/misaligned_stack.h"

#include <stdexcept>

#if defined(__i386__)

#include <array>
#include <cstdint>
#include <cstring>

// call_with_stack_at(function, misalignment, words, count): copies `count` 32-bit
// argument words to a fresh area of the stack whose address is `misalignment` bytes
// past a 16-byte boundary, calls `function` there and returns whatever it left in
// eax:edx or st(0); a cdecl callee leaves its arguments for us to drop. One body
// serves every return type, so it is declared once per type below.
__asm__(
    ".text\n"
    "ombrelux_call_with_stack_at:\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    movl 8(%ebp), %eax\n"   // function
    "    movl 20(%ebp), %ecx\n"  // word count
    "    leal 0(,%ecx,4), %edx\n"
    "    subl %edx, %esp\n"
    "    andl $-16, %esp\n"
    "    subl $16, %esp\n"
    "    addl 12(%ebp), %esp\n"  // misalignment
    "    movl %esp, %edi\n"
    "    movl 16(%ebp), %esi\n"  // words
    "    rep movsl\n"
    "    call *%eax\n"
    "    leal -8(%ebp), %esp\n"
    "    popl %edi\n"
    "    popl %esi\n"
    "    popl %ebp\n"
    "    ret\n");

namespace {

extern "C" {
intptr_t callForPointer(const void* function, unsigned misalignment, const uint32_t* words, unsigned count)
    __asm__("ombrelux_call_with_stack_at");
float callForFloat(const void* function, unsigned misalignment, const uint32_t* words, unsigned count)
    __asm__("ombrelux_call_with_stack_at");
void callForNothing(const void* function, unsigned misalignment, const uint32_t* words, unsigned count)
    __asm__("ombrelux_call_with_stack_at");
}

// Arguments as the i386 C convention passes them: each in its own 32-bit stack slot.
template <typename... Args>
std::array<uint32_t, sizeof...(Args)> stackWords(Args... args) {
    static_assert(((sizeof(Args) == 4) && ...), "every argument fills one 32-bit stack slot");
    std::array<uint32_t, sizeof...(Args)> words{};
    std::size_t next = 0;
    ((std::memcpy(&words[next++], &args, 4)), ...);
    return words;
}

template <typename Function>
const void* address(Function function) {
    return reinterpret_cast<const void*>(function);
}

// The misalignments cycled through: every offset from a 16-byte boundary that the
// i386 convention rules out.
constexpr unsigned kMisalignments[] = {4, 8, 12};

unsigned nextMisalignment() {
    static unsigned calls = 0;
    return kMisalignments[calls++ % std::size(kMisalignments)];
}

// The plug-in's own functions, taken from the first record.
struct RecordFunctions {
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;

    bool operator==(const RecordFunctions&) const = default;
};

RecordFunctions gPlugin{};
bool gPluginKnown = false;

VstIntPtr VSTCALLBACK dispatcherFromMisalignedStack(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                    VstIntPtr value, void* ptr, float opt) {
    const auto words = stackWords(effect, opcode, index, value, ptr, opt);
    return callForPointer(address(gPlugin.dispatcher), nextMisalignment(), words.data(), words.size());
}

void VSTCALLBACK processFromMisalignedStack(AEffect* effect, float** inputs, float** outputs, VstInt32 frames) {
    const auto words = stackWords(effect, inputs, outputs, frames);
    callForNothing(address(gPlugin.process), nextMisalignment(), words.data(), words.size());
}

void VSTCALLBACK processReplacingFromMisalignedStack(AEffect* effect, float** inputs, float** outputs,
                                                     VstInt32 frames) {
    const auto words = stackWords(effect, inputs, outputs, frames);
    callForNothing(address(gPlugin.processReplacing), nextMisalignment(), words.data(), words.size());
}

void VSTCALLBACK processDoubleReplacingFromMisalignedStack(AEffect* effect, double** inputs, double** outputs,
                                                           VstInt32 frames) {
    const auto words = stackWords(effect, inputs, outputs, frames);
    callForNothing(address(gPlugin.processDoubleReplacing), nextMisalignment(), words.data(), words.size());
}

void VSTCALLBACK setParameterFromMisalignedStack(AEffect* effect, VstInt32 index, float value) {
    const auto words = stackWords(effect, index, value);
    callForNothing(address(gPlugin.setParameter), nextMisalignment(), words.data(), words.size());
}

// Declared as returning float, the trampoline hands on the callee's st(0) the way
// the i386 convention returns floats, and the compiler reads it from there.
float VSTCALLBACK getParameterFromMisalignedStack(AEffect* effect, VstInt32 index) {
    const auto words = stackWords(effect, index);
    return callForFloat(address(gPlugin.getParameter), nextMisalignment(), words.data(), words.size());
}

template <typename Function>
void reroute(Function& field, Function replacement) {
    if (field != nullptr) field = replacement;
}

}  // namespace

bool canMisalignStack() { return true; }

AEffect* callEntryPointMisaligned(VstPluginMainProc entryPoint, audioMasterCallback host, unsigned misalignment) {
    const auto words = stackWords(host);
    return reinterpret_cast<AEffect*>(callForPointer(address(entryPoint), misalignment, words.data(), words.size()));
}

void misalignStackOfRecordCalls(AEffect* effect) {
    const RecordFunctions functions{effect->dispatcher,   effect->process,          effect->setParameter,
                                    effect->getParameter, effect->processReplacing, effect->processDoubleReplacing};
    if (gPluginKnown && !(functions == gPlugin)) {
        throw std::runtime_error("the plug-in's records do not share their functions");
    }
    gPlugin = functions;
    gPluginKnown = true;
    reroute(effect->dispatcher, &dispatcherFromMisalignedStack);
    reroute(effect->process, &processFromMisalignedStack);
    reroute(effect->setParameter, &setParameterFromMisalignedStack);
    reroute(effect->getParameter, &getParameterFromMisalignedStack);
    reroute(effect->processReplacing, &processReplacingFromMisalignedStack);
    reroute(effect->processDoubleReplacing, &processDoubleReplacingFromMisalignedStack);
}

#else

namespace {
[[noreturn]] void unavailable() {
    throw std::runtime_error("calls from a misaligned stack are made on 32-bit x86 builds only");
}
}  // namespace

bool canMisalignStack() { return false; }

AEffect* callEntryPointMisaligned(VstPluginMainProc, audioMasterCallback, unsigned) { unavailable(); }

void misalignStackOfRecordCalls(AEffect*) { unavailable(); }

#endif
