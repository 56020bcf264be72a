#pragma once
// Qt's standard command-line options of QGuiApplication and QApplication
// (-platform, -style, -reverse, ...). The command line is read before the
// QApplication exists, so these are found here only to be set aside: the
// arguments go to the QApplication unchanged and Qt takes them itself.

#include <QString>
#include <QStringList>

struct TQtOptions {
  QStringList Others;  // every argument that is not Qt's, program name first
  QString Platform;    // the -platform value Qt will use; empty when none is given
  QString Display;     // the same for -display (the X server)
  QString Error;       // the line naming the first Qt option Qt cannot take as written; empty when all are good
};

// Reads the options as Qt does: one dash or two, the value in the next
// argument (-style and -stylesheet also as -style=NAME), the last one given
// counts; Qt does not stop at "--" either. A value missing at the end, an
// empty -platform, a value after '=' where Qt wants it apart and a value
// given to a switch are errors here, where Qt would ignore the option or
// fail to start.
TQtOptions SplitQtOptions(const QStringList& Arguments);

// The lines of the help that tell of them.
QString QtOptionsHelp();
