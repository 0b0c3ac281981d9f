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
  dsp/pow_sin_kernel_choice.cpp
  dsp/pow_sin_kernels_avx2.cpp
  dsp/pow_sin_kernels_avx512.cpp
  dsp/pow_sin_kernels_scalar.cpp
  dsp/pow_sin_kernels_sse2.cpp
  dsp/render_loop.cpp
  dsp/render_stages.cpp
  dsp/shape_frame.cpp
  dsp/shape_standard.cpp
  dsp/shape_tube.cpp
  dsp/shape_frizz.cpp
  dsp/shape_water.cpp)

# The wide pow and sin kernels: each file alone is compiled for its instruction set
# (without FMA), and runs only after the CPU was checked.
get_filename_component(OMBRELUX_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set_source_files_properties(${OMBRELUX_SOURCE_ROOT}/dsp/pow_sin_kernels_avx2.cpp PROPERTIES COMPILE_OPTIONS -mavx2)
set_source_files_properties(${OMBRELUX_SOURCE_ROOT}/dsp/pow_sin_kernels_avx512.cpp PROPERTIES COMPILE_OPTIONS -mavx512f)
