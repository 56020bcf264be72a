#include "app/uSettingsDialog.h"

#include "app/uFixedSize.h"
#include "ui_uSettingsDialog.h"

#include <QKeyEvent>
#include <QShowEvent>
#include <algorithm>

namespace {

// The layout was measured with an 11-pixel-high font; keep that height
// whatever the desktop's default is, so the controls' sizes fit the text.
constexpr int DialogFontPixels = 11;

// Room kept between a control that grows to the right and its group box's edge.
constexpr int GroupBoxRightMargin = 4;

}  // namespace

TForm2::TForm2(QWidget* Owner) : QDialog(Owner), ui(std::make_unique<Ui::TForm2>()) {
  ui->setupUi(this);
  // A fixed dialog: title, system menu and close box only.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(471, 224);
  new TFixedSize(*this);  // no maximised state either, whoever asks for it
  QFont DialogFont = font();
  DialogFont.setPixelSize(DialogFontPixels);
  setFont(DialogFont);
  FitTexts();

  connect(ui->TrackBar1, &QSlider::valueChanged, this, &TForm2::TrackBar1Change);
  connect(ui->TrackBar2, &QSlider::valueChanged, this, &TForm2::TrackBar1Change);
  connect(ui->Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
  connect(ui->Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
}

TForm2::~TForm2() = default;

void TForm2::FormShow() {
  ui->TrackBar1->setValue(FSettings.FLevel);
  ui->TrackBar2->setValue(FSettings.FThreadCount);
  ui->CheckBox1->setChecked(FSettings.FAssignProcessors);
  ui->ComboBox1->setCurrentIndex(FSettings.FPattern);
  UpdateLabels();
}

void TForm2::UpdateLabels() {
  ui->Label1->setText(QString::asprintf("%2d Level", ui->TrackBar1->value()));
  ui->Label2->setText(QString::asprintf("%2d Thread", ui->TrackBar2->value()));
  // The labels size themselves to their text, growing to the right.
  ui->Label1->resize(ui->Label1->sizeHint());
  ui->Label2->resize(ui->Label2->sizeHint());
}

void TForm2::TrackBar1Change() { UpdateLabels(); }

void TForm2::Button1Click() {
  FSettings.FLevel = ui->TrackBar1->value();
  FSettings.FThreadCount = ui->TrackBar2->value();
  FSettings.FAssignProcessors = ui->CheckBox1->isChecked();
  FSettings.FPattern = std::max(ui->ComboBox1->currentIndex(), 0);
  accept();
}

void TForm2::Button2Click() { reject(); }

void TForm2::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);  // centres the dialog on its owner
  if (!Event->spontaneous())
    FormShow();
}

void TForm2::keyPressEvent(QKeyEvent* Event) {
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
void TForm2::FitTexts() {
  QCheckBox* Box = ui->CheckBox1;
  const QSize Hint = Box->sizeHint();
  const int MaxWidth = ui->GroupBox2->width() - Box->x() - GroupBoxRightMargin;
  Box->resize(std::clamp(Hint.width(), Box->width(), MaxWidth), std::max(Hint.height(), Box->height()));
}
