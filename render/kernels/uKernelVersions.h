#pragma once
// The kernel versions, each in its own file compiled for its own
// instruction set. Only uKernelSelect.cpp decides which one may run.

#include "render/uKernels.h"

extern const TKernelTable ScalarKernels;
#if defined(__x86_64__) || defined(__i386__)
#define COREBOUNCE_X86_KERNELS 1
extern const TKernelTable Sse2Kernels;
extern const TKernelTable Avx2Kernels;
extern const TKernelTable Avx512Kernels;
#endif
