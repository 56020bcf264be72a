// corebounce's tests in a nested GNOME Shell: what a user does through the
// shell (launching from its menu, the overview, a maximise by the window
// manager) and what the shell knows of the windows, on the session bus at
// /io/github/corebounce/TestShell. Loaded only into the test's own shell.
const { Gio, Meta, Shell } = imports.gi;
const Main = imports.ui.main;

const Interface = `<node>
  <interface name="io.github.corebounce.TestShell">
    <method name="Launch"><arg type="s" direction="in" name="desktopId"/></method>
    <method name="AppState">
      <arg type="s" direction="in" name="desktopId"/><arg type="s" direction="out" name="json"/>
    </method>
    <method name="Windows"><arg type="s" direction="out" name="json"/></method>
    <method name="WorkArea"><arg type="s" direction="out" name="json"/></method>
    <method name="Overview"><arg type="b" direction="in" name="show"/></method>
    <method name="Shell"><arg type="s" direction="out" name="json"/></method>
    <method name="MaximiseTopmost"/>
  </interface>
</node>`;

function rectangle(r) {
  return { x: r.x, y: r.y, width: r.width, height: r.height };
}

function application(desktopId) {
  const app = Shell.AppSystem.get_default().lookup_app(desktopId);
  if (!app)
    throw new Error(`no application ${desktopId}`);
  return app;
}

// Bottom to top, as the shell stacks them.
function windows() {
  return global.get_window_actors().map(actor => actor.meta_window);
}

class Hooks {
  // As a click on the application's icon launches it: with the shell's
  // launch context, so with a startup sequence and its token.
  Launch(desktopId) {
    application(desktopId).launch(0, -1, Shell.AppLaunchGpu.APP_PREF);
  }

  // "starting" is what the top bar shows with a spinner.
  AppState(desktopId) {
    const app = application(desktopId);
    const states = {
      [Shell.AppState.STOPPED]: 'stopped',
      [Shell.AppState.STARTING]: 'starting',
      [Shell.AppState.RUNNING]: 'running',
    };
    return JSON.stringify({ state: states[app.get_state()], busy: app.get_busy(), windows: app.get_n_windows() });
  }

  Windows() {
    return JSON.stringify(windows().map(w => ({
      title: w.get_title(),
      wmClass: w.get_wm_class(),
      focus: w.has_focus(),
      frame: rectangle(w.get_frame_rect()),
      maximised: w.get_maximized() === Meta.MaximizeFlags.BOTH,
      parent: w.get_transient_for() ? w.get_transient_for().get_wm_class() : null,
    })));
  }

  WorkArea() {
    const workspace = global.workspace_manager.get_active_workspace();
    return JSON.stringify(rectangle(workspace.get_work_area_for_monitor(global.display.get_primary_monitor())));
  }

  // Whether the shell is still starting up (its start ends in the
  // overview) and whether the overview shows.
  Shell() {
    return JSON.stringify({ startingUp: Main.layoutManager._startingUp, overview: Main.overview.visible });
  }

  Overview(show) {
    if (show)
      Main.overview.show();
    else
      Main.overview.hide();
  }

  // As the window manager maximises a window of its own accord (its key
  // binding, a double click on a server-side title bar, tiling).
  MaximiseTopmost() {
    const all = windows();
    if (all.length === 0)
      throw new Error('no window to maximise');
    all[all.length - 1].maximize(Meta.MaximizeFlags.BOTH);
  }
}

class Extension {
  enable() {
    this._object = Gio.DBusExportedObject.wrapJSObject(Interface, new Hooks());
    this._object.export(Gio.DBus.session, '/io/github/corebounce/TestShell');
  }

  disable() {
    this._object.unexport();
    this._object = null;
  }
}

function init() {
  return new Extension();
}
