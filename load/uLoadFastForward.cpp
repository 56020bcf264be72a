#include "load/uLoadFastForward.h"

namespace {

// One axis of a sprite. It is stepped on a copy of the sprite whose other
// axis stands still (a zero step never meets an edge), so Move() steps that
// axis alone. (A copy, not a new object: a new one would draw from the
// scene's random generator.)
struct TAxis {
  int32_t Position = 0, Step = 0;
  bool operator==(const TAxis&) const = default;
};

struct TAxisMotion {
  THogeObject& Probe;
  bool Horizontal;
};

TAxis Next(TAxis A, const TAxisMotion& M) {
  THogeObject& Probe = M.Probe;
  if (M.Horizontal) {
    Probe.Place(A.Position, 0, A.Step, 0);
    Probe.Move();
    return {Probe.X(), Probe.DX()};
  }
  Probe.Place(0, A.Position, 0, A.Step);
  Probe.Move();
  return {Probe.Y(), Probe.DY()};
}

TAxis Advance(TAxis A, uint64_t Moves, const TAxisMotion& M) {
  for (uint64_t i = 0; i < Moves; ++i)
    A = Next(A, M);
  return A;
}

// Brent's cycle finding: the axis's states from Start are Lead frames of
// lead-in, then a cycle of Length frames. Both are bounded by the number of
// states an axis can take (positions x steps), a few thousand.
void FindCycle(TAxis Start, const TAxisMotion& M, uint64_t& Lead, uint64_t& Length) {
  uint64_t Power = 1;
  Length = 1;
  TAxis Tortoise = Start, Hare = Next(Start, M);
  while (!(Tortoise == Hare)) {
    if (Power == Length) {
      Tortoise = Hare;
      Power *= 2;
      Length = 0;
    }
    Hare = Next(Hare, M);
    ++Length;
  }
  Tortoise = Start;
  Hare = Advance(Start, Length, M);
  Lead = 0;
  while (!(Tortoise == Hare)) {
    Tortoise = Next(Tortoise, M);
    Hare = Next(Hare, M);
    ++Lead;
  }
}

TAxis FastForward(TAxis A, uint64_t Moves, const TAxisMotion& M) {
  uint64_t Lead = 0, Length = 1;
  FindCycle(A, M, Lead, Length);
  if (Moves <= Lead)
    return Advance(A, Moves, M);
  return Advance(Advance(A, Lead, M), (Moves - Lead) % Length, M);
}

}  // namespace

void FastForward(THogeObject& Object, uint64_t Moves) {
  THogeObject Probe(Object);
  const TAxis X = FastForward(TAxis{Object.X(), Object.DX()}, Moves, TAxisMotion{Probe, true});
  const TAxis Y = FastForward(TAxis{Object.Y(), Object.DY()}, Moves, TAxisMotion{Probe, false});
  Object.Place(X.Position, Y.Position, X.Step, Y.Step);
}

void FastForward(TScene& Scene, uint64_t Moves) {
  for (int32_t i = 0; i < Scene.Objects(); ++i)
    FastForward(Scene.Object(i), Moves);
}
