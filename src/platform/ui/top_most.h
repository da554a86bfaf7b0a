#pragma once

class QWidget;

namespace si::platform::ui {

// Keeps the window above all others (or releases it) without moving or resizing it.
void MakeTopMost(QWidget* window);
void MakeNotTopMost(QWidget* window);

// Window geometry is given in twips; 15 twips make one pixel at the 96-dpi layout the forms use.
constexpr int TwipsToPixels(int twips) {
  return twips / 15;
}

}  // namespace si::platform::ui
