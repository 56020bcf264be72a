// The portable reference: one byte at a time, written to be obviously right.
#include "render/kernels/uKernelRect.h"
#include "render/kernels/uKernelVersions.h"

namespace {

uint32_t AddSaturated(uint32_t A, uint32_t B) {
  uint32_t Sum = 0;
  for (int Shift = 0; Shift < 32; Shift += 8) {
    // Each byte is added in 32 bits, so a carry cannot spill into the next channel: 0xF0 + 0x20
    // gives 0x110, which is stored as 0xFF.
    const uint32_t Byte = ((A >> Shift) & 0xFFu) + ((B >> Shift) & 0xFFu);
    Sum |= (Byte > 0xFFu ? 0xFFu : Byte) << Shift;
  }
  return Sum;
}

void AddRowScalar(uint32_t* Dest, const uint32_t* Source, int32_t Count) {
  for (int32_t i = 0; i < Count; ++i)
    Dest[i] = AddSaturated(Dest[i], Source[i]);
}

void FillRowScalar(uint32_t* Dest, uint32_t Color, int32_t Count) {
  for (int32_t i = 0; i < Count; ++i)
    Dest[i] = Color;
}

}  // namespace

// The extern declaration in uKernelVersions.h gives this const external linkage; without it the
// table would be local to this file.
const TKernelTable ScalarKernels{TKernelKind::Scalar, AddRowScalar, FillRowScalar, AddRectRows<AddRowScalar>,
                                 AddStripRects<AddRectRows<AddRowScalar>>};
