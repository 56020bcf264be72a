#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>

class QKeyEvent;
class QShowEvent;

namespace Ui {
class TForm2;
}

// The settings dialog: edits a copy of the main window's four settings.
// The caller hands the values in through the setters, runs exec() and reads
// them back through the getters however the dialog was closed.
class TForm2 : public QDialog {
  Q_OBJECT

public:
  explicit TForm2(QWidget* Owner);
  ~TForm2() override;

  int32_t ThreadCount() const { return FThreadCount; }
  bool AssignProcessors() const { return FAssignProcessors; }
  int32_t Level() const { return FLevel; }
  int32_t Pattern() const { return FPattern; }
  void SetThreadCount(int32_t Value) { FThreadCount = Value; }
  void SetAssignProcessors(bool Value) { FAssignProcessors = Value; }
  void SetLevel(int32_t Value) { FLevel = Value; }
  void SetPattern(int32_t Value) { FPattern = Value; }

  void FormShow();
  void UpdateLabels();
  void TrackBar1Change();
  void Button1Click();
  void Button2Click();

protected:
  void showEvent(QShowEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

private:
  void FitTexts();

  std::unique_ptr<Ui::TForm2> ui;
  int32_t FThreadCount = 2;
  bool FAssignProcessors = true;
  int32_t FLevel = 2;
  int32_t FPattern = 0;
};
