#pragma once

#include "scene/uSettings.h"

#include <QDialog>
#include <memory>

class QKeyEvent;
class QShowEvent;

namespace Ui {
class TForm2;
}

// The settings dialog: edits a copy of the main window's four settings.
// The caller hands them in, runs exec() and reads them back however the
// dialog was closed.
class TForm2 : public QDialog {
  Q_OBJECT

public:
  explicit TForm2(QWidget* Owner);
  ~TForm2() override;

  const TSettings& Settings() const { return FSettings; }
  void SetSettings(const TSettings& Value) { FSettings = Value; }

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
  TSettings FSettings;
};
