// corebounce-icon FILE SIZE: writes the program's icon as a SIZE x SIZE PNG.

#include "app/uAppIcon.h"
#include "report/uReportNumber.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <cstdio>

// Checks both arguments, draws the icon at the asked size and saves it through a QSaveFile, so
// that FILE is replaced only after a complete write. Bad arguments give status 2, a failed write
// 1.
int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  const QStringList Args = App.arguments().mid(1);
  int32_t Size = 0;
  std::string Error;
  if (Args.size() != 2 || !ParseBounded("SIZE", Args[1].toStdString(), 16, 1024, Size, Error)) {
    // With a wrong number of arguments ParseBounded does not run and Error stays empty.
    if (Error.empty())
      std::fprintf(stderr, "usage: corebounce-icon FILE SIZE   (SIZE 16 .. 1024)\n");
    else
      std::fprintf(stderr, "corebounce-icon: %s\n", Error.c_str());
    return 2;
  }
  QSaveFile File(Args[0]);
  if (!File.open(QIODevice::WriteOnly) || !AppIconImage(Size).save(&File, "PNG") || !File.commit()) {
    std::fprintf(stderr, "corebounce-icon: cannot write %s: %s\n", qPrintable(Args[0]),
                 qPrintable(File.errorString()));
    return 1;
  }
  return 0;
}
