// Transient notices ("Snapshot saved") that stack up at the bottom right of the screen and fade
// away on their own, without taking the keyboard focus.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/platform/Platform.h"

class QLabel;
class QTimer;

namespace tarnfox {

// One notice: a frameless, always-on-top strip 24 pixels high. Visible at full opacity for
// `fadeDelayMs`, then its opacity drops by 3 (of 255) every `fadeStepMs`; at 0 it closes and
// deletes itself.
class TFormFadingPopup : public QWidget {
  Q_OBJECT

 public:
  explicit TFormFadingPopup(const QString& text, int fadeDelayMs = 3000, int fadeStepMs = 10);

  int Slot = 0;              // 1-based stack position, counted from the bottom
  int AlphaBlendValue = 255;  // current opacity, 0 to 255

  QWidget* Panel;  // the background strip
  QLabel* LabelText;

 private:
  void FadeStep();

  QTimer* FadeTimer;
  int FadeStepMs;
};

// Opens the notices in free stack slots, or logs them when a full-screen program is in front.
// GUI thread only.
class TPopupNotifier : public QObject {
  Q_OBJECT

 public:
  static constexpr int kSlotCount = 10;

  // `settingsFolder` receives "pending_alerts.log"; `platform` must outlive the notifier.
  TPopupNotifier(TPlatform& platform, std::string settingsFolder, QObject* parent = nullptr);
  // Closes the notices that are still up.
  ~TPopupNotifier() override;

  // Shows `text` in the first free slot (slot 1 when all are taken). While a full-screen
  // window is in front, appends "yyyy-mm-dd hh:nn:ss: text" to pending_alerts.log instead; a
  // failure to write it is ignored (a notice is never worth an error of its own).
  void PopupMsg(const QString& text);

  // The notice in a 1-based slot; null when the slot is free.
  TFormFadingPopup* PopupInSlot(int slot) const;

  // Whether the foreground window covers the whole screen. Defaults to asking the X11 window
  // manager; tests replace it.
  std::function<bool()> ForegroundIsFullScreen;
  // Tests shorten these.
  int FadeDelayMilliseconds = 3000;
  int FadeStepMilliseconds = 10;

  // The X11 answer: the active window's _NET_WM_STATE holds _NET_WM_STATE_FULLSCREEN. False on
  // every other platform (Wayland does not tell which window is in front).
  static bool DefaultForegroundIsFullScreen();

 private:
  void AppendPendingAlert(const QString& text);

  TPlatform& Platform;
  std::string SettingsFolder;
  std::array<QPointer<TFormFadingPopup>, kSlotCount> Slots;
  // Every notice still up, including those pushed out of slot 1 by a full stack.
  std::vector<QPointer<TFormFadingPopup>> Open;
};

}  // namespace tarnfox
