# Source lists shared by every build of the plug-in (Linux and the Windows cross builds).
set(OMBRELUX_VST_SOURCES
  vst/audioeffect.cpp)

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

set(OMBRELUX_SHELL_SOURCES
  shell/brontel.cpp
  shell/parameters.cpp
  shell/programs.cpp)
