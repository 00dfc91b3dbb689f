/*
 * Builds the hover menu and folds it through a polling timer. Entering sets the show flag, and
 * leaving sets a fold deadline. Each 100 ms tick of TimerHandleMenu applies the unfolded or the
 * folded height and stops the timer once it has. A click on a list entry passes the entry's stored
 * object name to the showPage callback.
 */
#include "app/HoverMenu.h"

#include <QLabel>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/platform/Platform.h"
#include "core/support/DateTime.h"

namespace tarnfox {

namespace {
constexpr int kUnfoldedHeight = 341;
// NowDateTime counts in days, so the delay is a fraction of a day.
constexpr double kFoldDelayDays = 1.0 / 3.0 / 86400.0;  // a third of a second
}  // namespace

THoverMenu::THoverMenu(TPlatform& platform, std::function<void(const QString&)> showPage,
                       QWidget* parent)
    : QFrame(parent), Platform(platform) {
  setObjectName("panelHoverMenu");
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 2, 4, 4);
  Header = new QLabel("<b>Menu</b>", this);
  Header->setObjectName("labelHoverMenu");
  layout->addWidget(Header);
  auto* tree = new QTreeWidget(this);
  tree->setObjectName("tvHoverMenu");
  tree->setHeaderHidden(true);
  auto* item = new QTreeWidgetItem(tree, {"TreeMap"});
  item->setData(0, Qt::UserRole, "miTreeMap");
  connect(tree, &QTreeWidget::itemClicked, this,
          [showPage = std::move(showPage)](QTreeWidgetItem* clicked) {
            showPage(clicked->data(0, Qt::UserRole).toString());
          });
  layout->addWidget(tree, 1);
  setFixedWidth(180);
  // Starts folded: only the caption plus a margin of 24.
  setFixedHeight(Header->sizeHint().height() + 24);
  hide();
  TimerHandleMenu = new QTimer(this);
  TimerHandleMenu->setInterval(100);
  connect(TimerHandleMenu, &QTimer::timeout, this, [this] { UpdateHeight(); });
}

void THoverMenu::enterEvent(QEnterEvent* event) {
  QFrame::enterEvent(event);
  flagMenuShow = true;
  TimerHandleMenu->start();
}

void THoverMenu::leaveEvent(QEvent* event) {
  QFrame::leaveEvent(event);
  flagMenuShow = false;
  flagMenuHideDt = NowDateTime(Platform) + kFoldDelayDays;
  TimerHandleMenu->start();
}

void THoverMenu::UpdateHeight() {
  // Entering again before the deadline sets the flag back, so the menu stays open.
  if (flagMenuShow) {
    setFixedHeight(kUnfoldedHeight);
    TimerHandleMenu->stop();
  } else if (NowDateTime(Platform) >= flagMenuHideDt) {
    setFixedHeight(Header->sizeHint().height() + 24);
    TimerHandleMenu->stop();
  }
}

}  // namespace tarnfox
