# Source lists shared by every build of the plug-ins (Linux and the Windows cross
# builds). Each list depends only on the ones below it: VST -> core -> DSP.
set(OMBRELUX_VST_SOURCES
  vst/audioeffect.cpp
  vst/brontel.cpp)

set(OMBRELUX_CORE_SOURCES
  core/effect_core.cpp
  core/parameters.cpp
  core/programs.cpp)

set(OMBRELUX_DSP_SOURCES
  dsp/filter_kernel_choice.cpp
  dsp/filter_kernels_avx.cpp
  dsp/filter_kernels_scalar.cpp
  dsp/filter_kernels_sse3.cpp
  dsp/kernel.cpp
  dsp/platform.cpp
  dsp/render_loop.cpp
  dsp/shape_frame.cpp
  dsp/shape_standard.cpp
  dsp/shape_tube.cpp
  dsp/shape_frizz.cpp
  dsp/shape_water.cpp)
