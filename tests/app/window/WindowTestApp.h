#pragma once
// Shared pieces of the window tests: a scene folder holding the sprite files
// the form loads, and a fixture whose form draws frames.

#include "app/uMainWindow.h"

#include "tests/support/QtTestApp.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Processes events until Done() or a bound far beyond any normal run (the
// bound only keeps a broken build from hanging; no result depends on it).
bool ProcessEventsUntil(const std::function<bool()>& Done);

// A fresh current folder with sprite files, restored afterwards.
class TSceneFolder {
public:
  TSceneFolder();  // the five sample sprites
  ~TSceneFolder();
  TSceneFolder(const TSceneFolder&) = delete;
  TSceneFolder& operator=(const TSceneFolder&) = delete;
  void Write(int Index, const QImage& Image);
  void Remove(int Index);
  QString Path() const { return FDir.path(); }

private:
  QTemporaryDir FDir;
  QString FPrevious;
};

// A form made in a scene folder, shown and active, for tests that draw.
class WindowTest : public testing::Test {
protected:
  void TearDown() override;
  // Makes the form in the scene folder; Show also waits for activation.
  TMainWindow& MakeForm(bool Show = true);
  // Runs the event loop until the form has drawn Count more frames.
  bool DrawFrames(uint64_t Count);
  // Shows Other and hands it the activation; true once the form has lost it.
  bool ActivateOther(QWidget& Other);

  TSceneFolder Scene;
  std::unique_ptr<TMainWindow> Form;
};
