/*
 * Builds the start-up panel window: a logo, three buttons and two framed areas that share one
 * rectangle. Two of the buttons are routed to LoginPanel through CommandLauncher. applyLayout
 * reads logic_.layout() to show either the login frame or the first-installation frame and to set
 * the two buttons' captions. It shows the password-change button only when
 * logic_.passwordChangeOffered() is true. While a login or password change runs, setBusy disables
 * both buttons. Each coroutine touches the panel again only if the panel still exists.
 */
#include "startup/ui/password_panel.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/top_most.h"
#include "startup/command_launcher.h"
#include "startup/login.h"

namespace si::startup::ui {

namespace {

using platform::ui::TwipsToPixels;

void Place(QWidget* widget, int left, int top, int width, int height) {
  widget->setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

// Builds a centred, word-wrapped label. A heading is bold, underlined and 6 points larger than the
// default font.
QLabel* Line(const QString& text, QWidget* parent, bool heading = false) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  if (heading) {
    QFont font = label->font();
    font.setBold(true);
    font.setUnderline(true);
    font.setPointSize(font.pointSize() + 6);
    label->setFont(font);
  }
  return label;
}

}  // namespace

PasswordPanel::PasswordPanel(LoginPanel& logic, CommandLauncher& launcher, const QString& programFolder,
                             QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      logic_(logic),
      launcher_(launcher) {
  setWindowTitle(QStringLiteral("Password Panel - SALES-INVOICE Module by Marvane International"));
  // The window cannot be resized. Every child is placed at fixed twip coordinates inside these
  // 11790 by 7935 twips.
  setFixedSize(TwipsToPixels(11790), TwipsToPixels(7935));

  picture1_ = new QLabel(this);
  picture1_->setToolTip(QStringLiteral("World-Class company"));
  picture1_->setFrameShape(QFrame::StyledPanel);
  picture1_->setAlignment(Qt::AlignCenter);
  picture1_->setText(QStringLiteral("SALES-INVOICE"));
  Place(picture1_, 240, 240, 3600, 2400);
  // The logo is read from the program folder. If the file is missing or unreadable, the label
  // keeps its text caption.
  const QPixmap logo(QDir(programFolder).filePath(QStringLiteral("LsPic.G7i")));
  // The image is scaled into the label's placed size and keeps its aspect ratio.
  if (!logo.isNull()) picture1_->setPixmap(logo.scaled(picture1_->size(), Qt::KeepAspectRatio));

  command1_ = new QPushButton(this);
  command2_ = new QPushButton(this);
  command3_ = new QPushButton(QStringLiteral("&EXIT THIS SALES-INVOICE Module"), this);
  Place(command1_, 240, 3000, 3600, 615);
  Place(command2_, 240, 3840, 3600, 615);
  Place(command3_, 240, 6840, 3600, 615);
  command2_->setDefault(true);

  picture2_ = new QFrame(this);
  static_cast<QFrame*>(picture2_)->setFrameShape(QFrame::Panel);
  static_cast<QFrame*>(picture2_)->setFrameShadow(QFrame::Raised);
  picture2_->setToolTip(QStringLiteral("Advance in ON-LINE System"));
  // This frame occupies the same rectangle as firstInstallation_. applyLayout keeps exactly one of
  // the two visible.
  Place(picture2_, 4200, 240, 7320, 7200);
  auto* loginText = new QVBoxLayout(picture2_);
  loginText->addWidget(Line(QStringLiteral("SALES-INVOICE Module"), picture2_, true));

  firstInstallation_ = new QFrame(this);
  firstInstallation_->setFrameShape(QFrame::Panel);
  firstInstallation_->setFrameShadow(QFrame::Raised);
  Place(firstInstallation_, 4200, 240, 7320, 7200);
  auto* texts = new QVBoxLayout(firstInstallation_);
  texts->addWidget(Line(QStringLiteral("FIRST TIME INSTALLATION"), firstInstallation_, true));
  texts->addWidget(
      Line(QStringLiteral("This  Module had been developed to be used as a SERVER"), firstInstallation_));
  texts->addWidget(
      Line(QStringLiteral("you can set up in any type of processor such as Intel 486DX  up to Pentium IV "
                          "1,5 GigaHertz or higher."),
           firstInstallation_));
  // These two lines are added to the layout already hidden. Nothing in this class shows them.
  for (const QString& hidden :
       {QStringLiteral(
            "This Group of Packages is developed based on your Computer-Address, and you could easily set "
            "up using your computer TCP/IP."),
        QStringLiteral("TCP/IP is a key tools to transfer data among your Computers.")}) {
    QLabel* line = Line(hidden, firstInstallation_);
    line->hide();
    texts->addWidget(line);
  }

  connect(command3_, &QPushButton::clicked, this, &PasswordPanel::exitRequested);
  // Login: both buttons are disabled first, so a second click cannot start another login while
  // this one runs.
  connect(command2_, &QPushButton::clicked, this, [this] {
    setBusy(true);
    QPointer<PasswordPanel> panel(this);
    launcher_.launch(QStringLiteral("login"), [this, panel]() -> QCoro::Task<> {
      const LoginResult result = co_await logic_.Login();
      // The panel may be destroyed while the login is awaited, so `this` is used only if the
      // QPointer still holds it.
      if (!panel) co_return;
      setBusy(false);
      // Only a LoggedIn result emits loggedIn(). Any other result only re-enables the buttons.
      if (result == LoginResult::LoggedIn) Q_EMIT loggedIn();
    });
  });
  connect(command1_, &QPushButton::clicked, this, [this] {
    setBusy(true);
    QPointer<PasswordPanel> panel(this);
    launcher_.launch(QStringLiteral("password change"), [this, panel]() -> QCoro::Task<> {
      co_await logic_.ChangePassword();
      // Re-enables the buttons only if the panel survived the password change. The change's result
      // is not inspected.
      if (panel) setBusy(false);
    });
  });
  // Applies the logic's current layout at construction. Callers call it again once the logic's
  // load has chosen the layout.
  applyLayout();
}

void PasswordPanel::applyLayout() {
  const bool firstInstallation = logic_.layout() == PanelLayout::FirstInstallation;
  picture2_->setVisible(!firstInstallation);
  firstInstallation_->setVisible(firstInstallation);
  command1_->setText(firstInstallation ? QStringLiteral("Make &WORK-STATION")
                                       : QStringLiteral("&CHANGE   -   PASSWORD"));
  command2_->setText(firstInstallation ? QStringLiteral("Make &SERVER")
                                       : QStringLiteral("&PASSWORD TO LOGIN"));
  // The visibility of the password-change button does not depend on the layout. Only
  // passwordChangeOffered() decides it.
  command1_->setVisible(logic_.passwordChangeOffered());
}

void PasswordPanel::setBusy(bool busy) {
  command1_->setEnabled(!busy);
  command2_->setEnabled(!busy);
}

}  // namespace si::startup::ui
