#include "app/uSettingsDialog.h"

#include "app/uNaturalSize.h"
#include "ui_uSettingsDialog.h"

#include <QKeyEvent>
#include <QShowEvent>
#include <algorithm>

namespace {

// The layout was measured with an 11-pixel-high font; keep that height
// whatever the desktop's default is, so the controls' sizes fit the text.
constexpr int DialogFontPixels = 11;

// The size the controls were placed for.
const QSize DesignedSize(471, 224);

// Room kept between a control that grows to the right and its group box's edge.
constexpr int GroupBoxRightMargin = 4;

}  // namespace

TSettingsDialog::TSettingsDialog(QWidget* Owner) : QDialog(Owner), ui(std::make_unique<Ui::TSettingsDialog>()) {
  ui->setupUi(this);
  // A fixed dialog: title, system menu and close box only. A Wayland
  // compositor may still make it larger; the controls then stay together,
  // centred.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  HoldNaturalSize(*this, DesignedSize);
  new TCentredChildren(*this, DesignedSize);
  QFont DialogFont = font();
  DialogFont.setPixelSize(DialogFontPixels);
  setFont(DialogFont);
  FitTexts();

  connect(ui->LevelSlider, &QSlider::valueChanged, this, &TSettingsDialog::SliderChange);
  connect(ui->ThreadSlider, &QSlider::valueChanged, this, &TSettingsDialog::SliderChange);
  connect(ui->OkButton, &QPushButton::clicked, this, &TSettingsDialog::OkClick);
  connect(ui->CancelButton, &QPushButton::clicked, this, &TSettingsDialog::CancelClick);
}

TSettingsDialog::~TSettingsDialog() = default;

void TSettingsDialog::FormShow() {
  ui->LevelSlider->setValue(FSettings.FLevel);
  ui->ThreadSlider->setValue(FSettings.FThreadCount);
  ui->AssignProcessorsBox->setChecked(FSettings.FAssignProcessors);
  ui->PatternBox->setCurrentIndex(FSettings.FPattern);
  UpdateLabels();
}

void TSettingsDialog::UpdateLabels() {
  ui->LevelLabel->setText(QString::asprintf("%2d Level", ui->LevelSlider->value()));
  ui->ThreadLabel->setText(QString::asprintf("%2d Thread", ui->ThreadSlider->value()));
  // The labels size themselves to their text, growing to the right.
  ui->LevelLabel->resize(ui->LevelLabel->sizeHint());
  ui->ThreadLabel->resize(ui->ThreadLabel->sizeHint());
}

void TSettingsDialog::SliderChange() { UpdateLabels(); }

void TSettingsDialog::OkClick() {
  FSettings.FLevel = ui->LevelSlider->value();
  FSettings.FThreadCount = ui->ThreadSlider->value();
  FSettings.FAssignProcessors = ui->AssignProcessorsBox->isChecked();
  FSettings.FPattern = std::max(ui->PatternBox->currentIndex(), 0);
  accept();
}

void TSettingsDialog::CancelClick() { reject(); }

void TSettingsDialog::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);  // centres the dialog on its owner
  if (!Event->spontaneous())
    FormShow();
}

void TSettingsDialog::keyPressEvent(QKeyEvent* Event) {
  // Escape closes nothing here: the dialog is closed only by its buttons
  // and its close box. Enter does nothing either, as no button is default.
  if (Event->matches(QKeySequence::Cancel)) {
    Event->ignore();
    return;
  }
  QDialog::keyPressEvent(Event);
}

// The check box's caption was measured with another font; a CJK font may need
// more room, so the box grows to the right (and down, if taller) within its
// group box instead of clipping the text.
void TSettingsDialog::FitTexts() {
  QCheckBox* Box = ui->AssignProcessorsBox;
  const QSize Hint = Box->sizeHint();
  const int MaxWidth = ui->ThreadGroup->width() - Box->x() - GroupBoxRightMargin;
  Box->resize(std::clamp(Hint.width(), Box->width(), MaxWidth), std::max(Hint.height(), Box->height()));
}
