#pragma once
// Centres a top-level window on its screen with its frame: by the client
// area alone at first, as nothing is known of a frame before the window
// manager has framed the window, and once more when the platform reports the
// frame's size.

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// The frame's top-left corner that centres a window whose client area is
// Client, framed by Frame, in Available; no further up or left than
// Available's corner where the window is larger.
QPoint CentredFrameOrigin(const QSize& Client, const QMargins& Frame, const QRect& Available);

// Centres Window now and again once it is framed; owned by Window.
class TCentreOnScreen : public QObject {
  Q_OBJECT

public:
  explicit TCentreOnScreen(QWidget& Window);

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void Centre(const QMargins& Frame);

  QWidget& FWindow;
};
