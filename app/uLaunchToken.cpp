#include "app/uLaunchToken.h"

#include <QByteArray>
#include <QtGlobal>

void TakeLaunchToken(const QString& PlatformName) {
  if (!PlatformName.startsWith(QLatin1String("wayland")) || !qEnvironmentVariableIsEmpty("XDG_ACTIVATION_TOKEN"))
    return;
  const QByteArray StartupId = qgetenv("DESKTOP_STARTUP_ID");
  if (StartupId.isEmpty())
    return;
  qputenv("XDG_ACTIVATION_TOKEN", StartupId);
  qunsetenv("DESKTOP_STARTUP_ID");  // one launch, one window: not for anything started later
}
