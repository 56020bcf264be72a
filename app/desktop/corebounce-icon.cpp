// corebounce-icon FILE SIZE: writes the program's icon as a SIZE x SIZE PNG.

#include "app/uAppIcon.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  const QStringList Args = App.arguments().mid(1);
  bool SizeOk = false;
  const int Size = Args.size() == 2 ? Args[1].toInt(&SizeOk) : 0;
  if (!SizeOk || Size < 16 || Size > 1024) {
    std::fprintf(stderr, "usage: corebounce-icon FILE SIZE   (SIZE 16 .. 1024)\n");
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
