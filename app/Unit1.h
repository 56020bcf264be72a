#pragma once
// The main window and the sprite objects it animates.

#include "app/uHogeObject.h"
#include "app/uScene.h"
#include "app/uTimerSlack.h"
#include "render/uBitmap.h"
#include "render/uRender.h"

#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Ui {
class TForm1;
}

// The main window: owns the scene (five sprite images, the sprite pool and
// the render context) and runs the frame loop from a zero-interval timer.
class TForm1 : public QWidget {
  Q_OBJECT

public:
  static constexpr int32_t ImageCount = SceneImageCount;
  static constexpr int32_t SceneWidth = ::SceneWidth;
  static constexpr int32_t SceneHeight = ::SceneHeight;
  static constexpr int32_t ObjectsPerLevel = ::ObjectsPerLevel;

  explicit TForm1(QWidget* Parent = nullptr);
  ~TForm1() override;

  void FormCreate();
  // One frame, drawn only while this is the active window.
  void AppIdle();
  void FormClick();
  void FormDestroy();
  void CreateObjects();
  void FreeObjects();
  void RecordScene();
  // Builds the thread pool and the sprite pool anew from the settings.
  void Rebuild();

  // The four settings (the dialog exchange hands them in and out).
  int32_t Level() const { return FLevel; }
  int32_t ThreadCount() const { return FThreadCount; }
  bool AssignProcessors() const { return FAssignProcessors; }
  int32_t Pattern() const { return FPattern; }
  void SetLevel(int32_t Value) { FLevel = Value; }
  void SetThreadCount(int32_t Value) { FThreadCount = Value; }
  void SetAssignProcessors(bool Value) { FAssignProcessors = Value; }
  void SetPattern(int32_t Value) { FPattern = Value; }

  // Read access to the scene, for tests.
  int32_t ObjectCount() const { return FObjectCount; }
  const THogeObject& Object(int32_t i) const { return *FObjects[size_t(i)]; }
  const THogeBitmap* Bitmap(int32_t i) const { return FBitmaps[size_t(i)].get(); }
  const THogeRender* Render() const { return FRender.get(); }
  uint64_t FrameCount() const { return FFrameCount; }
  bool IdleRunning() const { return FIdleTimer.isActive(); }

protected:
  void paintEvent(QPaintEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

private:
  void CentreOnScreen();

  std::unique_ptr<Ui::TForm1> ui;
  int64_t FLastFrame = 0;
  std::unique_ptr<THogeRender> FRender;
  std::array<std::unique_ptr<THogeBitmap>, ImageCount> FBitmaps;
  int32_t FObjectCount = 0;
  TObjectPool FObjects;
  int32_t FLevel = 2;
  bool FAssignProcessors = true;
  int32_t FThreadCount = 2;
  int32_t FPattern = 0;

  QTimer FIdleTimer;
  TTimerSlack FTimerSlack;
  uint64_t FFrameCount = 0;
  bool FDestroyed = false;
};

// The main window; null while there is none.
extern TForm1* Form1;
