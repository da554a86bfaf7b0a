/*
 * Helpers for building forms: each geometry value is converted from twips to pixels before
 * placement, and a sunken panel is a framed label with its text centred.
 */
#include "platform/ui/form_places.h"

#include <QLabel>

#include "platform/ui/top_most.h"

namespace si::platform::ui {

void PlaceInTwips(QWidget* widget, int left, int top, int width, int height) {
  // Each of the four values is converted on its own by integer division, so 100 twips becomes 6
  // pixels and the remainder is dropped.
  widget->setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

QLabel* SunkenPanel(QWidget* parent) {
  auto* panel = new QLabel(parent);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Sunken);
  panel->setAlignment(Qt::AlignCenter);
  return panel;
}

}  // namespace si::platform::ui
