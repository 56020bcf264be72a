#pragma once
// The main window and the sprite objects it animates.

#include "app/uWindowLoad.h"
#include "scene/uHogeObject.h"
#include "scene/uScene.h"
#include "scene/uSceneSprites.h"
#include "scene/uSettings.h"
#include "multicore/uTimerSlack.h"
#include "render/uBitmap.h"
#include "render/uRender.h"

#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ui {
class TMainWindow;
}

// The main window: owns the scene (five sprite images, the sprite pool and
// the render context) and runs the frame loop from a zero-interval timer.
// The timer runs only while a frame can be drawn (the window active, no modal
// dialog up): a picture that stands still costs no CPU.
class TMainWindow : public QWidget {
  Q_OBJECT

public:
  // Starts with Settings (the defaults unless the command line chose others).
  // Throws std::system_error when the system refuses the worker threads.
  explicit TMainWindow(const TSettings& Settings = {}, QWidget* Parent = nullptr);
  ~TMainWindow() override;

  void FormCreate();
  // One frame, drawn only while this is the active window. A frame whose
  // render raises stops the frame loop and ends the application with a
  // failure status.
  void AppIdle();
  void FormClick();
  void FormDestroy();
  void CreateObjects();
  void FreeObjects();
  void RecordScene();
  // Builds the thread pool and the sprite pool anew from the settings. A
  // pool whose threads the system refuses stops the frame loop and ends the
  // application with a failure status, as a failed frame does.
  void Rebuild();

  // --load: Percent of each worker's frame period used by a tail of checked
  // bands after every frame; 0 (the default) runs none.
  void SetLoad(int32_t Percent);
  TWindowLoad* Load() const { return FLoad.get(); }

  // The settings the dialog exchange hands in and out; Rebuild applies new ones.
  const TSettings& Settings() const { return FSettings; }
  void SetSettings(const TSettings& Value) { FSettings = Value; }

  // Read access to the scene, for tests.
  int32_t ObjectCount() const { return FObjectCount; }
  const THogeObject& Object(int32_t i) const { return FScene.Object(i); }
  const THogeBitmap* Bitmap(int32_t i) const { return FSprites ? FSprites->Image(i) : nullptr; }
  const THogeRender* Render() const { return FRender.get(); }
  uint64_t FrameCount() const { return FFrameCount; }
  bool IdleRunning() const { return FIdleTimer.isActive(); }

protected:
  bool event(QEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

private:
  bool CanDrawFrame() const;
  void DrawFrame();
  // Starts or stops the idle timer after anything that changes CanDrawFrame.
  void UpdateIdle();
  // Sleeps until the next frame may start, waking the workers ahead of it.
  void PaceUntilNextFrame();
  void StopAfterFailedFrame(const char* What);
  void StopFrames(const std::string& Why);

  std::unique_ptr<Ui::TMainWindow> ui;
  int64_t FLastFrame = 0;
  std::unique_ptr<THogeRender> FRender;
  std::unique_ptr<TSceneSprites> FSprites;
  int32_t FObjectCount = 0;
  TScene FScene;
  TSettings FSettings;
  std::unique_ptr<TWindowLoad> FLoad;

  QTimer FIdleTimer;
  TTimerSlack FTimerSlack;
  uint64_t FFrameCount = 0;
  bool FDestroyed = false;
  bool FFrameFailed = false;  // a frame raised: no more frames
  bool FClickStarted = false;  // the left button went down in the client area
};

// The main window; null while there is none.
extern TMainWindow* MainWindow;
