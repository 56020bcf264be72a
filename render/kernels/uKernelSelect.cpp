// Picks the kernel version once from the CPU's features (or the
// COREBOUNCE_KERNEL environment variable), and lets tests and benchmarks
// switch versions for comparison.
#include "render/kernels/uKernelVersions.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// Auto counts as supported because BestKernel can always resolve it, at worst to Scalar.
bool CpuHas(TKernelKind Kind) {
  switch (Kind) {
    case TKernelKind::Auto:
    case TKernelKind::Scalar:
      return true;
#ifdef COREBOUNCE_X86_KERNELS
    case TKernelKind::Sse2:
      return __builtin_cpu_supports("sse2");
    case TKernelKind::Avx2:
      return __builtin_cpu_supports("avx2");
    case TKernelKind::Avx512:
      // Both are needed: the 512-bit byte adds belong to BW, the loads and stores around them to
      // F.
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#else
    case TKernelKind::Sse2:
    case TKernelKind::Avx2:
    case TKernelKind::Avx512:
      return false;
#endif
  }
  return false;
}

// Looks up the table without asking the CPU, so callers check CpuHas first. Auto has no table of
// its own and gives null, as does a version that is not built for this platform.
const TKernelTable* TableOf(TKernelKind Kind) {
  switch (Kind) {
    case TKernelKind::Scalar:
      return &ScalarKernels;
#ifdef COREBOUNCE_X86_KERNELS
    case TKernelKind::Sse2:
      return &Sse2Kernels;
    case TKernelKind::Avx2:
      return &Avx2Kernels;
    case TKernelKind::Avx512:
      return &Avx512Kernels;
#endif
    default:
      return nullptr;
  }
}

// Workers read the active table while they draw; a relaxed atomic keeps a
// switch between frames well defined at the cost of a plain load.
constinit std::atomic<const TKernelTable*> Active{&ScalarKernels};

// Kind must be a supported version and not Auto: a null stored here would be dereferenced by
// ActiveKernelTable.
void Activate(TKernelKind Kind) { Active.store(TableOf(Kind), std::memory_order_relaxed); }

// The best version goes in before the variable is read, so a name that is unknown or unsupported
// leaves a working table, and the messages can name it through ActiveKernel. The result only
// serves to initialise ChosenAtStartUp.
bool ChooseAtStartUp() {
  Activate(BestKernel());
  const char* Forced = std::getenv("COREBOUNCE_KERNEL");
  if (Forced == nullptr || *Forced == '\0')
    return true;
  TKernelKind Kind{};
  if (!ParseKernelName(Forced, Kind))
    std::fprintf(stderr, "corebounce: COREBOUNCE_KERNEL=%s is not one of %s; using %s\n", Forced,
                 KernelNameList().c_str(), KernelName(ActiveKernel()));
  else if (!SelectKernel(Kind))
    std::fprintf(stderr, "corebounce: COREBOUNCE_KERNEL=%s is not supported by this processor; using %s\n",
                 Forced, KernelName(ActiveKernel()));
  return true;
}

// Runs the choice during dynamic initialisation. Active is constant-initialised, so code that runs
// earlier still finds the scalar table.
[[maybe_unused]] const bool ChosenAtStartUp = ChooseAtStartUp();

}  // namespace

TKernelKind BestKernel() {
  // Widest first, so the first supported version wins.
  for (TKernelKind Kind : {TKernelKind::Avx512, TKernelKind::Avx2, TKernelKind::Sse2})
    if (CpuHas(Kind))
      return Kind;
  return TKernelKind::Scalar;
}

bool KernelSupported(TKernelKind Kind) { return CpuHas(Kind); }

// On false the active table stays as it was.
bool SelectKernel(TKernelKind Kind) {
  if (Kind == TKernelKind::Auto)
    Kind = BestKernel();
  if (!CpuHas(Kind))
    return false;
  Activate(Kind);
  return true;
}

TKernelKind ActiveKernel() { return ActiveKernelTable().Kind; }

const TKernelTable& ActiveKernelTable() { return *Active.load(std::memory_order_relaxed); }

// Hands out a table without activating it, null if the CPU lacks the version. Auto means the best
// version here, not the active one.
const TKernelTable* KernelTable(TKernelKind Kind) {
  if (Kind == TKernelKind::Auto)
    Kind = BestKernel();
  return CpuHas(Kind) ? TableOf(Kind) : nullptr;
}

const char* KernelName(TKernelKind Kind) {
  switch (Kind) {
    case TKernelKind::Auto:
      return "auto";
    case TKernelKind::Scalar:
      return "scalar";
    case TKernelKind::Sse2:
      return "sse2";
    case TKernelKind::Avx2:
      return "avx2";
    case TKernelKind::Avx512:
      return "avx512";
  }
  return "?";
}

// Walks the same KernelVersions as ParseKernelName, so the list shows exactly the names that are
// accepted.
std::string KernelNameList() {
  std::string Names = KernelName(TKernelKind::Auto);
  for (const TKernelKind Kind : KernelVersions)
    Names.append(", ").append(KernelName(Kind));
  return Names;
}

// The match is exact and case-sensitive: "avx2" is found, "AVX2" is not. Kind is written only on
// success.
bool ParseKernelName(std::string_view Name, TKernelKind& Kind) {
  if (Name == KernelName(TKernelKind::Auto)) {
    Kind = TKernelKind::Auto;
    return true;
  }
  for (TKernelKind Candidate : KernelVersions)
    if (Name == KernelName(Candidate)) {
      Kind = Candidate;
      return true;
    }
  return false;
}
