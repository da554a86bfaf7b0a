#include "gl/ui/gl_account_window.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "gl/gl_account_setting.h"
#include "platform/ui/form_places.h"
#include "platform/ui/top_most.h"

namespace si::gl::ui {

namespace {

using platform::ui::TwipsToPixels;
constexpr auto Place = &platform::ui::PlaceInTwips;
constexpr auto Panel = &platform::ui::SunkenPanel;

}  // namespace

GLAccountWindow::GLAccountWindow(std::shared_ptr<GLAccountSettingLogic> logic, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      logic_(std::move(logic)) {
  setWindowTitle(QStringLiteral("GL Account Setting by Marvane International"));
  setModal(false);
  setFixedSize(TwipsToPixels(7305), TwipsToPixels(4830));
  move(TwipsToPixels(2145), TwipsToPixels(1485));

  auto* frame = new QGroupBox(QStringLiteral("GL Account Setting :"), this);
  Place(frame, 120, 60, 7035, 3255);
  auto* customerLabel = new QLabel(QStringLiteral("Customer Code : "), frame);
  Place(customerLabel, 120, 300, 1800, 285);
  auto* customer = new QLineEdit(frame);
  customer->setMaxLength(25);
  Place(customer, 1920, 300, 2895, 285);
  auto* search = new QPushButton(QStringLiteral("&Search"), frame);
  Place(search, 4920, 270, 975, 345);
  chooser_ = new QComboBox(frame);
  chooser_->setEditable(false);
  Place(chooser_, 1920, 720, 2895, 315);
  name_ = Panel(frame);
  Place(name_, 1920, 1080, 4815, 285);
  auto* debet = new QLabel(QStringLiteral("D e b e t"), frame);
  Place(debet, 1920, 1440, 2295, 255);
  auto* credit = new QLabel(QStringLiteral("C r e d i t"), frame);
  Place(credit, 4440, 1440, 2295, 255);
  const char* captions[] = {"SI Account Code : ", "Tax Account Code : "};
  for (int line = 0; line < 2; ++line) {
    auto* label = new QLabel(QLatin1String(captions[line]), frame);
    Place(label, 120, 1740 + line * 420, 1800, 285);
    for (int side = 0; side < 2; ++side) {
      QLineEdit*& box = boxes_[line * 2 + side];
      box = new QLineEdit(frame);
      box->setMaxLength(25);
      box->setAlignment(Qt::AlignCenter);
      Place(box, 1920 + side * 2520, 1740 + line * 420, 2295, 285);
      box->installEventFilter(this);
    }
  }
  updated_ = Panel(frame);
  Place(updated_, 1920, 2640, 4815, 285);

  auto* link = new QGroupBox(QStringLiteral("General Ledger Data-Link"), this);
  Place(link, 120, 3360, 5415, 975);
  auto* lumera = new QRadioButton(QStringLiteral("will be imported by GL Lumera(R)"), link);
  Place(lumera, 120, 240, 5000, 285);
  auto* qov = new QRadioButton(QStringLiteral("will be imported by GL QOV(R)"), link);
  Place(qov, 120, 570, 5000, 285);
  qov->setChecked(true);
  close_ = new QPushButton(QStringLiteral("&C l o s e"), this);
  Place(close_, 5640, 3480, 1515, 735);

  chooser_->addItems(logic_->chooserEntries());
  chooser_->setCurrentIndex(logic_->chosen());
  showPrincipal();
  connect(chooser_, &QComboBox::activated, this, [this](int index) {
    if (loading_) return;
    logic_->choose(index);
    showPrincipal();
  });
  connect(close_, &QPushButton::clicked, this, &QDialog::close);
}

GLAccountWindow::~GLAccountWindow() {
  logic_->close();
}

void GLAccountWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  chooser_->setFocus();
  loading_ = false;
}

void GLAccountWindow::showPrincipal() {
  name_->setText(logic_->nameText());
  updated_->setText(logic_->lastUpdateText());
  const CodeTexts codes = logic_->shownCodes();
  for (int k = 0; k < kCodeBoxes; ++k) boxes_[k]->setText(codes[k]);
}

void GLAccountWindow::focusBox(int box) {
  if (box < 0) {
    chooser_->setFocus();
  } else {
    boxes_[box]->setFocus();
  }
}

bool GLAccountWindow::eventFilter(QObject* watched, QEvent* event) {
  for (int k = 0; k < kCodeBoxes; ++k) {
    if (watched != boxes_[k]) continue;
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        focusBox(GLAccountSettingLogic::boxAfterEnter(k));
        return true;
      }
    } else if (event->type() == QEvent::KeyRelease) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Up) focusBox(GLAccountSettingLogic::boxAfterUp(k));
      if (key->key() == Qt::Key_Down) focusBox(GLAccountSettingLogic::boxAfterDown(k));
    } else if (event->type() == QEvent::FocusIn) {
      boxes_[k]->selectAll();
    } else if (event->type() == QEvent::FocusOut) {
      CodeTexts texts;
      for (int i = 0; i < kCodeBoxes; ++i) texts[i] = boxes_[i]->text();
      (void)logic_->SaveGLAccountCodes(texts);
    }
    return false;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace si::gl::ui
