/*
 * Gives window tests a temporary current folder of sample sprites, a main window that loads its
 * images from there, and bounded waits that run the event loop. Sprite files are changed before
 * MakeForm, and DrawFrames and ActivateOther need its window.
 */
#include "tests/app/window/WindowTestApp.h"

#include "scene/uSampleSprites.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

bool ProcessEventsUntil(const std::function<bool()>& Done) {
  QDeadlineTimer Bound(std::chrono::minutes(2));
  while (!Done()) {
    // Done is tested first, so a condition already met handles no events and succeeds even past
    // the deadline.
    if (Bound.hasExpired())
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

TSceneFolder::TSceneFolder() : FPrevious(QDir::currentPath()) {
  EXPECT_TRUE(FDir.isValid());
  EXPECT_TRUE(WriteSampleSprites(FDir.path(), true));
  QDir::setCurrent(FDir.path());
}

TSceneFolder::~TSceneFolder() { QDir::setCurrent(FPrevious); }

void TSceneFolder::Write(int Index, const QImage& Image) {
  EXPECT_TRUE(Image.save(QDir(FDir.path()).filePath(SampleSpriteFileName(Index)), "BMP"));
}

void TSceneFolder::Remove(int Index) {
  QFile::remove(QDir(FDir.path()).filePath(SampleSpriteFileName(Index)));
}

void WindowTest::TearDown() { Form.reset(); }

TMainWindow& WindowTest::MakeForm(bool Show) {
  // The new window is built before the assignment destroys any old one; reset Form first to avoid
  // two at once.
  Form = std::make_unique<TMainWindow>();
  if (Show) {
    Form->show();
    EXPECT_TRUE(ProcessEventsUntil([this] { return Form->isActiveWindow(); }))
        << "the main window never became active";
  }
  return *Form;
}

bool WindowTest::DrawFrames(uint64_t Count) {
  // Counted from now: at frame 5, a Count of 2 waits for frame 7 or later.
  const uint64_t Target = Form->FrameCount() + Count;
  return ProcessEventsUntil([&] { return Form->FrameCount() >= Target; });
}

bool WindowTest::ActivateOther(QWidget& Other) {
  Other.resize(100, 100);
  Other.show();
  Other.activateWindow();
  return ProcessEventsUntil([&] { return Other.isActiveWindow() && !Form->isActiveWindow(); });
}
