#include "app/uWaylandToplevel.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <cstdint>
#include <dlfcn.h>

namespace {

// xdg_toplevel's request number for unset_maximized in xdg-shell; stable
// protocols only ever append requests, so the number never changes.
constexpr uint32_t UnsetMaximizedOpcode = 10;

using TMarshalFlags = void* (*)(void* Proxy, uint32_t Opcode, const void* Interface, uint32_t Version,
                                uint32_t Flags, ...);
using TGetVersion = uint32_t (*)(void* Proxy);

}  // namespace

bool WithdrawMaximise(QWindow& Window) {
  if (QGuiApplication::platformName() != QLatin1String("wayland"))
    return false;
  QPlatformNativeInterface* Native = QGuiApplication::platformNativeInterface();
  void* Toplevel = Native != nullptr ? Native->nativeResourceForWindow("xdg_toplevel", &Window) : nullptr;
  if (Toplevel == nullptr)
    return false;
  // The client library is the one Qt's Wayland plugin has loaded; the
  // program itself does not link it, so it still starts where it is missing.
  void* Library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_NOLOAD);
  if (Library == nullptr)
    return false;
  const auto Marshal = reinterpret_cast<TMarshalFlags>(dlsym(Library, "wl_proxy_marshal_flags"));
  const auto Version = reinterpret_cast<TGetVersion>(dlsym(Library, "wl_proxy_get_version"));
  if (Marshal != nullptr && Version != nullptr)
    Marshal(Toplevel, UnsetMaximizedOpcode, nullptr, Version(Toplevel), 0);
  dlclose(Library);  // only drops the reference RTLD_NOLOAD took
  return Marshal != nullptr && Version != nullptr;
}
