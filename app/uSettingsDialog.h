#pragma once

#include "scene/uSettings.h"

#include <QDialog>
#include <memory>

class QKeyEvent;
class QShowEvent;

namespace Ui {
class TSettingsDialog;
}

// The settings dialog: edits a copy of the main window's four settings.
// The caller hands them in, runs exec() and reads them back however the
// dialog was closed.
class TSettingsDialog : public QDialog {
  Q_OBJECT

public:
  explicit TSettingsDialog(QWidget* Owner);
  ~TSettingsDialog() override;

  const TSettings& Settings() const { return FSettings; }
  void SetSettings(const TSettings& Value) { FSettings = Value; }

  void FormShow();
  void UpdateLabels();
  // Either slider moved: the labels follow.
  void SliderChange();
  // OK takes the controls' values into the settings; Cancel keeps those handed in.
  void OkClick();
  void CancelClick();

protected:
  void showEvent(QShowEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

private:
  void FitTexts();

  std::unique_ptr<Ui::TSettingsDialog> ui;
  TSettings FSettings;
};
