// The launch's activation token reaches Qt's Wayland platform under the name
// it reads, whichever of the two names the launcher used.
#include "app/uLaunchToken.h"

#include <QByteArray>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Feeds a table of environments through TakeLaunchToken: every row sets both variables, makes the
// call with a platform name and compares both variables afterwards. They belong to the whole
// process, so the test saves them before the first row and restores them after the last. Unset and
// empty stay distinct throughout, as nullopt and "", because the rows depend on the difference.
struct TTokenCase {
  const char* Name;
  const char* Platform;
  std::optional<QByteArray> ActivationToken;  // XDG_ACTIVATION_TOKEN before; nullopt: unset
  std::optional<QByteArray> StartupId;        // DESKTOP_STARTUP_ID before
  std::optional<QByteArray> WantToken;        // and after
  std::optional<QByteArray> WantStartupId;
};

std::optional<QByteArray> Variable(const char* Name) {
  // qgetenv gives an empty array for an unset variable too, so only this check tells the two
  // apart.
  if (!qEnvironmentVariableIsSet(Name))
    return std::nullopt;
  return qgetenv(Name);
}

void SetVariable(const char* Name, const std::optional<QByteArray>& Value) {
  if (Value)
    qputenv(Name, *Value);
  else
    qunsetenv(Name);
}

TEST(LaunchToken, WaylandGetsTheStartupIdAsItsActivationToken) {
  // The row with "" and "id-5" ends as "id-5" and unset: the id moves over and is not merely
  // copied.
  const TTokenCase Cases[] = {
      {"GNOME 43 on Wayland: startup id only", "wayland", std::nullopt, "id-1", "id-1", std::nullopt},
      {"wayland-egl counts as Wayland", "wayland-egl", std::nullopt, "id-2", "id-2", std::nullopt},
      {"a newer GLib gave both: left as given", "wayland", "token-3", "token-3", "token-3", "token-3"},
      {"a token of its own is not replaced", "wayland", "token-4", "id-4", "token-4", "id-4"},
      {"an empty token counts as none", "wayland", "", "id-5", "id-5", std::nullopt},
      {"an empty startup id is no token", "wayland", std::nullopt, "", std::nullopt, ""},
      {"started from a terminal: nothing", "wayland", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"X11 reads the startup id itself", "xcb", std::nullopt, "id-8", std::nullopt, "id-8"},
      {"offscreen: untouched", "offscreen", std::nullopt, "id-9", std::nullopt, "id-9"},
  };
  const std::optional<QByteArray> SavedToken = Variable("XDG_ACTIVATION_TOKEN");
  const std::optional<QByteArray> SavedId = Variable("DESKTOP_STARTUP_ID");
  for (const TTokenCase& Case : Cases) {
    SetVariable("XDG_ACTIVATION_TOKEN", Case.ActivationToken);
    SetVariable("DESKTOP_STARTUP_ID", Case.StartupId);
    TakeLaunchToken(QString::fromLatin1(Case.Platform));
    // EXPECT rather than ASSERT: a failing row must not skip the later rows or the restoring
    // below.
    EXPECT_EQ(Variable("XDG_ACTIVATION_TOKEN"), Case.WantToken) << Case.Name;
    EXPECT_EQ(Variable("DESKTOP_STARTUP_ID"), Case.WantStartupId) << Case.Name;
  }
  SetVariable("XDG_ACTIVATION_TOKEN", SavedToken);
  SetVariable("DESKTOP_STARTUP_ID", SavedId);
}

}  // namespace
