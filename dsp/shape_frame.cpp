/*
 * Dispatches one 16-sample stereo frame to the shaper that `type` selects.
 */
#include "dsp/shapers.h"

void shapeFrame(int32_t type, ShaperState& state, TubeDriveValues& tubeKept, const ShaperControls& c, float* left,
                float* right) {
    // Each shaper gets only its own part of the state, so the other modes' values stay frozen here
    // and a later switch back continues from them.
    switch (type) {
        case kShaperStandard:
            shapeStandard(c, left, right, state.standard);
            break;
        case kShaperTube:
            shapeTube(c, left, right, state.tube, tubeKept);
            break;
        case kShaperFrizz:
            shapeFrizz(c, left, right, state.frizz);
            break;
        case kShaperWater:
            shapeWater(c, left, right, state.water);
            break;
        default:
            break;  // unshaped: the chain stays linear
    }
}
