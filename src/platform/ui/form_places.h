#pragma once

class QLabel;
class QWidget;

// Places and panels of the forms, given in twips as the forms were designed.
namespace si::platform::ui {

void PlaceInTwips(QWidget* widget, int left, int top, int width, int height);
// A sunken 3-D panel with its text centred.
QLabel* SunkenPanel(QWidget* parent);

}  // namespace si::platform::ui
