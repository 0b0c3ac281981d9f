#include "dsp/shapers.h"

void shapeFrame(int32_t type, ShaperState& state, const ShaperControls& c, float* left, float* right) {
    switch (type) {
        case kShaperStandard:
            shapeStandard(state.doubles, c.drive, c.bias, c.master, left, right, c.edge, c.rateFactor);
            break;
        case kShaperTube:
            shapeTube(state.doubles, c.drive, c.bias, c.master, left, right, c.edge, state.words, c.rateFactor);
            break;
        case kShaperFrizz:
            shapeFrizz(state.doubles, c.drive, c.bias, c.master, left, right, state.words, c.edge, c.rateFactor);
            break;
        case kShaperWater:
            shapeWater(state.doubles, c.drive, c.bias, c.master, left, right, state.words, c.edge);
            break;
        default:
            break;  // unshaped: the chain stays linear
    }
}
