/*
 * Builds the "Shell options" settings page and keeps its status line in step with the context-menu
 * registration. The constructor lays out a status pair and two links, wires them, and reads the
 * status once. A link click runs the registration, shows each returned message, rereads the status
 * and starts a 200 ms timer. Each tick rereads the status and rearms the timer while the page is
 * visible. Polling stops at the first tick that finds the page hidden and resumes only with the
 * next click.
 */
#include "gui/settings/ShellOptionsPage.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/fileops/ShellIntegration.h"
#include "core/support/UserInterface.h"
#include "gui/QtBridge.h"

namespace tarnfox {

namespace {

// A bold label in the given colour, given its object name through Named.
QLabel* StatusLabel(const QString& text, const char* colour, QWidget* parent, const char* name) {
  auto* label = Named(new QLabel(text, parent), name);
  label->setStyleSheet(QString("color: %1; font-weight: bold;").arg(colour));
  return label;
}

// The text is wrapped in an anchor so that the label emits linkActivated. The "#" target is not
// opened; only the signal is used. Both flags let the link be triggered by mouse or keyboard.
QLabel* LinkLabel(const QString& text, QWidget* parent, const char* name) {
  auto* label = Named(new QLabel(QString("<a href=\"#\">%1</a>").arg(text), parent), name);
  label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  return label;
}

}  // namespace

TShellOptionsPage::TShellOptionsPage(TPlatform& platform, IUserInterface& ui, QWidget* parent)
    : QWidget(parent), Platform(platform), Ui(ui) {
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox("Context menu handlers", this);
  auto* rows = new QVBoxLayout(group);
  rows->addWidget(new QLabel("Tarnfox in the menu of folders in Dolphin, Nautilus and\n"
                             "the \"Open With\" list of other file managers.",
                             group));
  auto* status = new QHBoxLayout();
  status->addWidget(new QLabel("Status:", group));
  // Both labels sit in the same spot; only one is ever shown.
  lbRegistered = StatusLabel("Registered", "blue", group, "lbRegistered");
  lbUnregistered = StatusLabel("Unregistered", "red", group, "lbUnregistered");
  status->addWidget(lbRegistered);
  status->addWidget(lbUnregistered);
  status->addStretch(1);
  rows->addLayout(status);
  auto* links = new QHBoxLayout();
  lbRegister = LinkLabel("Register", group, "lbRegister");
  lbUnregister = LinkLabel("Unregister", group, "lbUnregister");
  links->addWidget(lbRegister);
  links->addWidget(lbUnregister);
  links->addStretch(1);
  rows->addLayout(links);
  bShellExtension_Query = Named(new QPushButton("Query", group), "bShellExtension_Query");
  bShellExtension_Query->hide();
  layout->addWidget(group);
  layout->addStretch(1);

  TimerQueryShellStatus = new QTimer(this);
  TimerQueryShellStatus->setInterval(200);
  connect(TimerQueryShellStatus, &QTimer::timeout, this, [this] { TimerQueryShellStatusTimer(); });
  connect(lbRegister, &QLabel::linkActivated, this, [this] { bShellExtensionSetClick(true); });
  connect(lbUnregister, &QLabel::linkActivated, this, [this] { bShellExtensionSetClick(false); });
  connect(bShellExtension_Query, &QPushButton::clicked, this, [this] { bShellExtension_QueryClick(); });
  // Without this first read, both status labels would stay visible.
  bShellExtension_QueryClick();
}

void TShellOptionsPage::bShellExtension_QueryClick() {
  // This result alone picks which of the two status labels is visible.
  const bool registered = IsContextMenusRegistered(Platform);
  lbUnregistered->setHidden(registered);
  lbRegistered->setVisible(registered);
}

void TShellOptionsPage::bShellExtensionSetClick(bool add) {
  // Started before the registration call, but its first tick can only come after this method has
  // returned to the event loop.
  TimerQueryShellStatus->start();
  for (const std::string& message : RegisterShellExtension(Platform, add)) Ui.ShowMessage(message);
  bShellExtension_QueryClick();
}

// Stopping first makes the timer single-shot in effect: a hidden page ends the polling instead of
// ticking on.
void TShellOptionsPage::TimerQueryShellStatusTimer() {
  TimerQueryShellStatus->stop();
  if (!isVisible()) return;
  bShellExtension_QueryClick();
  TimerQueryShellStatus->start();
}

}  // namespace tarnfox
