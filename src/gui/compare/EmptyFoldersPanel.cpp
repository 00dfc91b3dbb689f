/*
 * Builds the floating "Delete empty folders" panel and drives it. ShowFolders stores the root,
 * refills the list and centres the panel on its parent before showing it. Delete asks through
 * Confirm, then removes the empty folders under the stored root, recording each removal in a
 * deleted-files log, and hides the panel. Cancel and the x button only hide it. A double-click
 * hands the row's text to OpenFolder.
 */
#include "gui/compare/EmptyFoldersPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/fileops/DeletedFilesLog.h"
#include "core/fileops/Deletion.h"
#include "core/model/Core.h"
#include "gui/QtBridge.h"
#include "gui/ViewHost.h"
#include "gui/widgets/DesktopShell.h"

namespace tarnfox {

TEmptyFoldersPanel::TEmptyFoldersPanel(IViewHost& host, QWidget* parent)
    : QFrame(parent), Host(host) {
  setObjectName("panelEmptyFolders");
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  auto* caption = new QHBoxLayout;
  caption->addWidget(new QLabel("<b>Delete empty folders</b>", this), 1);
  auto* close = Named(new QPushButton("x", this), "bCloseEmptyFolders");
  close->setFlat(true);
  close->setFixedWidth(24);
  connect(close, &QPushButton::clicked, this, &QWidget::hide);
  caption->addWidget(close);
  layout->addLayout(caption);
  labelEmptyFolders = Named(
      new QLabel("The following folders are empty. Delete these folders?", this), "labelEmptyFolders");
  layout->addWidget(labelEmptyFolders);
  lbEmptyFolders = Named(new QListWidget(this), "lbEmptyFolders");
  layout->addWidget(lbEmptyFolders, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  bDeleteEmptyFolders = Named(new QPushButton("Delete", this), "bDeleteEmptyFolders");
  bCancelEmptyFolders = Named(new QPushButton("Cancel", this), "bCancelEmptyFolders");
  buttons->addWidget(bDeleteEmptyFolders);
  buttons->addWidget(bCancelEmptyFolders);
  layout->addLayout(buttons);
  connect(bDeleteEmptyFolders, &QPushButton::clicked, this,
          &TEmptyFoldersPanel::bDeleteEmptyFoldersClick);
  connect(bCancelEmptyFolders, &QPushButton::clicked, this, &QWidget::hide);
  // This is the default opener. The double-click lambda below calls whatever OpenFolder holds at
  // click time, so tests can replace it after construction.
  OpenFolder = [](const QString& folder) { OpenWithDesktop(folder); };
  connect(lbEmptyFolders, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { OpenFolder(item->text()); });
  resize(520, 320);
  hide();
}

void TEmptyFoldersPanel::ShowFolders(const std::string& root,
                                     const std::vector<std::string>& folders) {
  Root = root;
  lbEmptyFolders->clear();
  for (const std::string& folder : folders) lbEmptyFolders->addItem(Q(folder));
  // Centres the panel on its owner, and std::max keeps the corner at 0 when the owner is smaller.
  // For example, an owner 400 wide and a panel 520 wide give (400-520)/2 = -60, which is clamped
  // to 0.
  if (QWidget* owner = parentWidget())
    move(std::max(0, (owner->width() - width()) / 2), std::max(0, (owner->height() - height()) / 2));
  show();
  raise();
}

void TEmptyFoldersPanel::bDeleteEmptyFoldersClick() {
  // When Confirm is unset the question is skipped and the deletion runs at once.
  if (Confirm && !Confirm("Are you sure you want to delete empty folders?")) return;
  TTarnfoxCore& core = Host.Core();
  // A new log is made on each click and handed to the deletion, and it is built from the platform
  // and the settings path.
  TDeletedFilesLog log(core.Platform, core.AppSettingsPath);
  DeleteEmptyFoldersUnder(core.Platform, Root, &log, core.UI);
  hide();
}

}  // namespace tarnfox
