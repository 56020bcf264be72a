#include "app/uWaylandToplevel.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <cstdint>
#include <dlfcn.h>

namespace {

// Request numbers in the stable protocols, which only ever append requests,
// so the numbers never change.
constexpr uint32_t DisplaySyncOpcode = 0;
constexpr uint32_t UnsetMaximizedOpcode = 10;

// The client library's calls, from the copy Qt's Wayland plugin has loaded:
// the program does not link it, so it still starts where it is missing.
struct TWaylandClient {
  void* (*Marshal)(void* Proxy, uint32_t Opcode, const void* Interface, uint32_t Version, uint32_t Flags,
                   ...) = nullptr;
  uint32_t (*Version)(void* Proxy) = nullptr;
  int (*AddListener)(void* Proxy, void (**Listener)(), void* Data) = nullptr;
  void (*Destroy)(void* Proxy) = nullptr;
  const void* CallbackInterface = nullptr;

  bool Complete() const {
    return Marshal != nullptr && Version != nullptr && AddListener != nullptr && Destroy != nullptr &&
           CallbackInterface != nullptr;
  }
};

template <typename T>
void Resolve(void* Library, const char* Name, T& Into) {
  Into = reinterpret_cast<T>(dlsym(Library, Name));
}

// Null unless the program runs on Qt's Wayland platform.
const TWaylandClient* WaylandClient() {
  if (QGuiApplication::platformName() != QLatin1String("wayland"))
    return nullptr;
  static const TWaylandClient Client = [] {
    TWaylandClient Found;
    void* Library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (Library == nullptr)
      return Found;
    Resolve(Library, "wl_proxy_marshal_flags", Found.Marshal);
    Resolve(Library, "wl_proxy_get_version", Found.Version);
    Resolve(Library, "wl_proxy_add_listener", Found.AddListener);
    Resolve(Library, "wl_proxy_destroy", Found.Destroy);
    Found.CallbackInterface = dlsym(Library, "wl_callback_interface");
    dlclose(Library);  // only drops the reference RTLD_NOLOAD took
    return Found;
  }();
  return Client.Complete() ? &Client : nullptr;
}

void* NativeResource(const char* Name, QWindow* Window) {
  QPlatformNativeInterface* Native = QGuiApplication::platformNativeInterface();
  if (Native == nullptr)
    return nullptr;
  return Window != nullptr ? Native->nativeResourceForWindow(Name, Window)
                           : Native->nativeResourceForIntegration(Name);
}

}  // namespace

bool WithdrawMaximise(QWindow& Window) {
  const TWaylandClient* Client = WaylandClient();
  void* Toplevel = Client != nullptr ? NativeResource("xdg_toplevel", &Window) : nullptr;
  if (Toplevel == nullptr)
    return false;
  Client->Marshal(Toplevel, UnsetMaximizedOpcode, nullptr, Client->Version(Toplevel), 0);
  return true;
}

TCompositorRoundTrip::TCompositorRoundTrip(QObject& Context, std::function<void()> Answered)
    : FContext(&Context), FAnswered(std::move(Answered)) {}

TCompositorRoundTrip::~TCompositorRoundTrip() {
  // Without the application its connection, and so the callback, is gone.
  if (FCallback != nullptr && QGuiApplication::instance() != nullptr)
    WaylandClient()->Destroy(FCallback);
}

bool TCompositorRoundTrip::Start() {
  const TWaylandClient* Client = WaylandClient();
  void* Display = Client != nullptr && !Pending() ? NativeResource("wl_display", nullptr) : nullptr;
  if (Display == nullptr)
    return false;
  FCallback = Client->Marshal(Display, DisplaySyncOpcode, Client->CallbackInterface, Client->Version(Display), 0,
                              nullptr);
  if (FCallback == nullptr)
    return false;
  // wl_callback's listener: one event, done(serial).
  static void (*const Listener[])() = {reinterpret_cast<void (*)()>(&TCompositorRoundTrip::Done)};
  Client->AddListener(FCallback, const_cast<void (**)()>(Listener), this);
  return true;
}

// Runs inside Qt's dispatch of the connection's events, on the main thread.
void TCompositorRoundTrip::Done(void* Data, void* Callback, uint32_t /*Serial*/) {
  auto* Self = static_cast<TCompositorRoundTrip*>(Data);
  WaylandClient()->Destroy(Callback);
  Self->FCallback = nullptr;
  if (Self->FContext != nullptr)
    QMetaObject::invokeMethod(Self->FContext, Self->FAnswered, Qt::QueuedConnection);
}
