// Recording and rendering a frame allocate nothing once the renderer and the
// manager exist. This binary alone replaces the global operator new to count.

#include "RenderScene.h"

#include "multicore/uMultiCore.h"
#include "render/uRender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

namespace {

// Counts only between the points where a test turns it on, so allocations by the test framework
// and the fixture's setup stay out. Both atomics are constant-initialised, so operator new may run
// before main.
std::atomic<bool> Counting{false};
std::atomic<int64_t> Allocations{0};

void* CountedAlloc(std::size_t Size) {
  if (Counting.load(std::memory_order_relaxed))
    Allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which the throwing forms below would take for exhaustion and turn
  // into bad_alloc.
  return std::malloc(Size == 0 ? 1 : Size);
}

}  // namespace

void* operator new(std::size_t Size) {
  if (void* P = CountedAlloc(Size))
    return P;
  throw std::bad_alloc();
}
void* operator new[](std::size_t Size) {
  if (void* P = CountedAlloc(Size))
    return P;
  throw std::bad_alloc();
}
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept { return CountedAlloc(Size); }
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept { return CountedAlloc(Size); }
// Memory from the operators above comes from malloc, so every delete form here must hand it to
// free.
void operator delete(void* P) noexcept { std::free(P); }
void operator delete[](void* P) noexcept { std::free(P); }
void operator delete(void* P, std::size_t) noexcept { std::free(P); }
void operator delete[](void* P, std::size_t) noexcept { std::free(P); }
void operator delete(void* P, const std::nothrow_t&) noexcept { std::free(P); }
void operator delete[](void* P, const std::nothrow_t&) noexcept { std::free(P); }

namespace {

class FrameAllocations : public ::testing::TestWithParam<int32_t> {
protected:
  void SetUp() override {
    std::mt19937 Rng(7);
    Sprites = MakeSpriteSet(Rng);
    ASSERT_TRUE(Render.SetSize(800, 600));
    if (GetParam() > 0)
      Workers = std::make_unique<TMultiCoreThreadManager>(GetParam(), 256, false);
  }

  // Allocations made while recording and rendering Frames level-10 frames.
  int64_t AllocationsOver(int32_t Frames) {
    std::mt19937 Rng(11);
    Allocations = 0;
    Counting = true;
    for (int32_t Frame = 0; Frame < Frames; ++Frame) {
      Render.Clear();
      Render.AddClear(0);
      for (int32_t i = 0; i < 2000; ++i) {
        THogeBitmap* Sprite = Sprites[size_t(i) % Sprites.size()].get();
        // X runs from -100 to 799 and Y from -100 to 599, so sprites also hang over the edges. The
        // cast precedes the subtraction, which would otherwise wrap in unsigned arithmetic.
        Render.AddSprite(int32_t(Rng() % 900) - 100, int32_t(Rng() % 700) - 100, Sprite);
      }
      Render.Render(Workers.get());
    }
    Counting = false;
    return Allocations;
  }

  std::vector<std::unique_ptr<THogeBitmap>> Sprites;
  THogeRender Render;
  // Declared last and so destroyed first, while the renderer and sprites still exist.
  std::unique_ptr<TMultiCoreThreadManager> Workers;  // none for 0
};

}  // namespace

// Without this check, a counter that never counted would let the zero expected below pass.
TEST(RenderAllocCounter, SeesAllocations) {
  Allocations = 0;
  Counting = true;
  auto* Probe = new int(1);
  Counting = false;
  delete Probe;
  EXPECT_EQ(Allocations, 1);
}

// 0 workers: no thread manager at all, the frame is drawn on this thread.
TEST_P(FrameAllocations, NoneAfterSetUp) {
  // There is no warm-up: the first of the 40 frames counts too.
  EXPECT_EQ(AllocationsOver(40), 0);
}

INSTANTIATE_TEST_SUITE_P(RenderAlloc, FrameAllocations, ::testing::Values(0, 1, 4, 16));
