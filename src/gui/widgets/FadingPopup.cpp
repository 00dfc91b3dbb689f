/*
 * Shows transient notices as frameless, always-on-top strips. Each TFormFadingPopup fades itself
 * out on a timer and deletes itself when it closes. TPopupNotifier places each notice in the
 * lowest free of ten slots, stacked upward from the bottom right of the primary screen, and tracks
 * open notices through QPointers that turn null on deletion. While a full-screen window is in
 * front, the text is appended to pending_alerts.log instead. The full-screen test is a replaceable
 * function; by default it asks the X11 window manager through libxcb functions found at run time.
 */
#include "gui/widgets/FadingPopup.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "core/support/DateTime.h"
#include "core/support/FileNames.h"

#if QT_CONFIG(xcb)
#include <dlfcn.h>
#include <xcb/xcb.h>
#endif

namespace tarnfox {
namespace {

constexpr int kStripHeight = 24;
constexpr int kTextLeft = 10;
// Full opacity of 255 falls in 85 steps of 3; at 10 ms per step, the fade takes about 850 ms after
// the delay.
constexpr int kFadeStep = 3;

}  // namespace

TFormFadingPopup::TFormFadingPopup(const QString& text, int fadeDelayMs, int fadeStepMs)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      FadeStepMs(fadeStepMs) {
  setObjectName("FormFadingPopup");
  // Together with WindowDoesNotAcceptFocus, this leaves the keyboard focus in the window that had
  // it.
  setAttribute(Qt::WA_ShowWithoutActivating);
  // Closing at zero opacity deletes the notice, which nulls the notifier's QPointers to it.
  setAttribute(Qt::WA_DeleteOnClose);

  Panel = new QWidget(this);
  Panel->setObjectName("Panel");
  Panel->setAutoFillBackground(true);
  QPalette palette = Panel->palette();
  palette.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
  palette.setColor(QPalette::WindowText, Qt::white);
  Panel->setPalette(palette);

  LabelText = new QLabel(text, Panel);
  LabelText->setObjectName("LabelText");
  LabelText->setTextFormat(Qt::PlainText);
  const int textWidth = LabelText->fontMetrics().horizontalAdvance(text);
  LabelText->setGeometry(kTextLeft, 0, textWidth + 2, kStripHeight);

  // Example: 200 pixels of text gives 260; 30 pixels gives 90, raised to the minimum of 110.
  const int width = std::max(110, kTextLeft + textWidth + 50);
  Panel->setGeometry(0, 0, width, kStripHeight);
  setFixedSize(width, kStripHeight);

  FadeTimer = new QTimer(this);
  connect(FadeTimer, &QTimer::timeout, this, &TFormFadingPopup::FadeStep);
  // The single shot is bound to this, so it does not fire if the notice is deleted first.
  QTimer::singleShot(fadeDelayMs, this, [this] { FadeTimer->start(FadeStepMs); });
}

void TFormFadingPopup::FadeStep() {
  // 255 is a multiple of 3, so the value reaches exactly 0.
  AlphaBlendValue = std::max(0, AlphaBlendValue - kFadeStep);
  setWindowOpacity(AlphaBlendValue / 255.0);
  if (AlphaBlendValue == 0) {
    FadeTimer->stop();
    close();
  }
}

TPopupNotifier::TPopupNotifier(TPlatform& platform, std::string settingsFolder, QObject* parent)
    : QObject(parent),
      ForegroundIsFullScreen(&TPopupNotifier::DefaultForegroundIsFullScreen),
      Platform(platform),
      SettingsFolder(std::move(settingsFolder)) {}

TPopupNotifier::~TPopupNotifier() {
  // Entries for notices already deleted are null, and deleting null does nothing.
  for (auto& popup : Open) delete popup.data();
}

TFormFadingPopup* TPopupNotifier::PopupInSlot(int slot) const {
  if (slot < 1 || slot > kSlotCount) return nullptr;
  TFormFadingPopup* popup = Slots[slot - 1];
  // A closed notice waits for its deferred deletion; its slot is free already.
  return popup && popup->isVisible() ? popup : nullptr;
}

void TPopupNotifier::PopupMsg(const QString& text) {
  if (ForegroundIsFullScreen && ForegroundIsFullScreen()) {
    AppendPendingAlert(text);
    return;
  }
  // Picks the lowest free slot; when all ten are taken, the default of 1 stands.
  int slot = 1;
  for (int candidate = 1; candidate <= kSlotCount; ++candidate) {
    if (!PopupInSlot(candidate)) {
      slot = candidate;
      break;
    }
  }
  auto* popup = new TFormFadingPopup(text, FadeDelayMilliseconds, FadeStepMilliseconds);
  popup->Slot = slot;
  // When every slot is taken the new notice covers the one in slot 1, which still fades on
  // its own schedule.
  Slots[slot - 1] = popup;
  // Drops pointers to notices already deleted so that Open does not grow without end.
  std::erase_if(Open, [](const QPointer<TFormFadingPopup>& p) { return p.isNull(); });
  Open.emplace_back(popup);

  // Used when there is no primary screen.
  QRect workArea(0, 0, 1024, 768);
  if (QScreen* screen = QGuiApplication::primaryScreen()) workArea = screen->availableGeometry();
  // Example: a work area of 1920 by 1040 at the origin puts slot 1 at y 980 and slot 2 at y 950.
  // The 30-pixel pitch leaves 6 pixels between 24-pixel strips.
  popup->move(workArea.left() + workArea.width() - popup->width() - 50,
              workArea.top() + workArea.height() - slot * 30 - 30);
  popup->show();
}

void TPopupNotifier::AppendPendingAlert(const QString& text) {
  const std::string path = MakeFn(SettingsFolder, "pending_alerts.log");
  std::string contents;
  // A missing or unreadable log starts from empty.
  if (!ReadWholeFile(Platform, path, &contents).ok()) contents.clear();
  // Makes the new entry start on a line of its own.
  if (!contents.empty() && contents.back() != '\n') contents += '\n';
  contents += DateTimeToStrX_noms(NowDateTime(Platform));
  contents += ": ";
  contents += text.toStdString();
  contents += '\n';
  WriteWholeFile(Platform, path, contents);
}

#if QT_CONFIG(xcb)
namespace {

// libxcb is loaded with Qt's xcb platform plugin but is not linked into Tarnfox itself, so the
// few calls needed are looked up in the running process; that also keeps Tarnfox starting on
// systems without X11 libraries.
template <typename F>
F* XcbFunction(const char* name) {
  // Searches the objects already loaded; the result is null when libxcb is not among them.
  return reinterpret_cast<F*>(dlsym(RTLD_DEFAULT, name));
}

bool X11ActiveWindowIsFullScreen(xcb_connection_t* connection) {
  auto* internAtom = XcbFunction<decltype(xcb_intern_atom)>("xcb_intern_atom");
  auto* internAtomReply = XcbFunction<decltype(xcb_intern_atom_reply)>("xcb_intern_atom_reply");
  auto* getProperty = XcbFunction<decltype(xcb_get_property)>("xcb_get_property");
  auto* getPropertyReply = XcbFunction<decltype(xcb_get_property_reply)>("xcb_get_property_reply");
  auto* propertyValue = XcbFunction<decltype(xcb_get_property_value)>("xcb_get_property_value");
  auto* propertyLength =
      XcbFunction<decltype(xcb_get_property_value_length)>("xcb_get_property_value_length");
  auto* getSetup = XcbFunction<decltype(xcb_get_setup)>("xcb_get_setup");
  auto* rootsIterator = XcbFunction<decltype(xcb_setup_roots_iterator)>("xcb_setup_roots_iterator");
  if (!internAtom || !internAtomReply || !getProperty || !getPropertyReply || !propertyValue ||
      !propertyLength || !getSetup || !rootsIterator) {
    return false;
  }

  auto atom = [&](const char* name) -> xcb_atom_t {
    // Only-if-exists is set, so an atom the server lacks comes back as none and the check below
    // returns false.
    const xcb_intern_atom_cookie_t cookie =
        internAtom(connection, 1, static_cast<uint16_t>(strlen(name)), name);
    xcb_intern_atom_reply_t* reply = internAtomReply(connection, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    // xcb replies are allocated with malloc and freed with free; a null reply is fine.
    free(reply);
    return result;
  };
  // The values of a 32-bit property; empty when it is missing.
  auto property32 = [&](xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    std::vector<uint32_t> values;
    // Reads from offset 0 up to 64 32-bit values.
    const xcb_get_property_cookie_t cookie = getProperty(connection, 0, window, name, type, 0, 64);
    xcb_get_property_reply_t* reply = getPropertyReply(connection, cookie, nullptr);
    if (reply && reply->format == 32) {
      const auto* data = static_cast<const uint32_t*>(propertyValue(reply));
      // The value length is in bytes, so it is divided by 4 to count 32-bit values.
      values.assign(data, data + propertyLength(reply) / 4);
    }
    free(reply);
    return values;
  };

  const xcb_atom_t activeWindow = atom("_NET_ACTIVE_WINDOW");
  const xcb_atom_t wmState = atom("_NET_WM_STATE");
  const xcb_atom_t fullScreen = atom("_NET_WM_STATE_FULLSCREEN");
  if (activeWindow == XCB_ATOM_NONE || wmState == XCB_ATOM_NONE || fullScreen == XCB_ATOM_NONE) {
    return false;
  }
  // The root window of the first screen carries _NET_ACTIVE_WINDOW.
  const xcb_screen_t* screen = rootsIterator(getSetup(connection)).data;
  if (!screen) return false;
  const std::vector<uint32_t> active = property32(screen->root, activeWindow, XCB_ATOM_WINDOW);
  if (active.empty() || active[0] == XCB_WINDOW_NONE) return false;
  const std::vector<uint32_t> states = property32(active[0], wmState, XCB_ATOM_ATOM);
  return std::find(states.begin(), states.end(), fullScreen) != states.end();
}

}  // namespace
#endif

bool TPopupNotifier::DefaultForegroundIsFullScreen() {
#if QT_CONFIG(xcb)
  // Any other platform, such as Wayland, answers false.
  if (QGuiApplication::platformName() != "xcb") return false;
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return false;
  return X11ActiveWindowIsFullScreen(x11->connection());
#else
  return false;
#endif
}

}  // namespace tarnfox
