// corebounce-sprites DIR: writes the five sample sprites Image0.bmp ..
// Image4.bmp into DIR, so corebounce started there shows a real scene.

#include "scene/uSampleSprites.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

namespace {

// Returns 2 for a wrong command line, so that a caller can tell it from a failed write, which ends
// with 1.
int Usage() {
  std::fprintf(stderr,
               "usage: corebounce-sprites [--force] DIR\n"
               "Writes the sample sprites Image0.bmp .. Image4.bmp into DIR (created if needed).\n"
               "Existing files are kept unless --force is given.\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  QStringList Args = App.arguments().mid(1);
  // Removed before the arguments are counted, so the option may stand before or after DIR, or be
  // repeated.
  const bool Force = Args.removeAll(QStringLiteral("--force")) > 0;
  // A leading '-' is refused, so a mistyped option does not become a directory name.
  if (Args.size() != 1 || Args[0].startsWith(QLatin1Char('-')))
    return Usage();

  QString Error;
  QStringList Kept;
  if (!WriteSampleSprites(Args[0], Force, &Error, &Kept)) {
    std::fprintf(stderr, "corebounce-sprites: %s\n", qPrintable(Error));
    return 1;
  }
  // Keeping existing files is not a failure: they are reported on stderr and the exit code stays
  // 0.
  if (!Kept.isEmpty())
    std::fprintf(stderr, "corebounce-sprites: kept %lld existing file(s) in %s (--force replaces them)\n",
                 static_cast<long long>(Kept.size()), qPrintable(Args[0]));
  return 0;
}
