// The desktop program, started by `tarnfox` with the arguments it was given (paths already
// made absolute).
#include <QApplication>
#include <QIcon>
#include <QSocketNotifier>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "core/model/Folders.h"
#include "core/platform/TerminationSignals.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tarnfox");
  // Wayland compositors and docks match the window to the menu entry by this name.
  QGuiApplication::setDesktopFileName("org.tarnfox.Tarnfox");
  QIcon ownIcon;
  for (const char* size : {"32", "64", "256"})
    ownIcon.addFile(QString(":/icons/tarnfox-%1.png").arg(size));
  QApplication::setWindowIcon(QIcon::fromTheme("tarnfox", ownIcon));
  tarnfox::TPlatform& platform = tarnfox::TPlatform::Default();
  tarnfox::TMainWindowOptions options;
  options.Arguments.assign(argv + 1, argv + argc);
  const tarnfox::TCommandLine commandLine(options.Arguments);
  options.AppSettingsPath =
      tarnfox::DetermineAppSettingsPath(platform, commandLine.IsParam("noinstall"));
  options.PerUserTempFolder = tarnfox::DeterminePerUserTempFolder(platform);
  tarnfox::TFormMain window(platform, std::move(options));
  // Interrupted or terminated, the window closes as if the user had closed it.
  if (const int signalPipe = tarnfox::WatchTerminationSignals(); signalPipe >= 0) {
    auto* notifier = new QSocketNotifier(signalPipe, QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [signalPipe, &window] {
      tarnfox::ClearTerminationSignals(signalPipe);
      window.close();
    });
  }
  window.show();
  return app.exec();
}
