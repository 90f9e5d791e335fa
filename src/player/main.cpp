// The program: one window over the music folders next to the program file.

#include <QApplication>

#include "app_folder.h"
#include "desktop_integration.h"
#include "device_port.h"
#include "main_window.h"
#include "player.h"
#include "running_copy.h"
#include "single_instance.h"

int main(int argc, char** argv) {
    // Another copy of this program file runs: raise its window and end at once, touching
    // nothing else.
    if (!sorvinta::claimSingleInstance()) return sorvinta::raiseRunningCopy(argc, argv);

    QApplication app(argc, argv);
    sorvinta::DevicePort port;
    sorvinta::MainWindow window;
    sorvinta::Player player(window, port, sorvinta::applicationFolder());
    player.Form_Load();
    // Media keys and MPRIS, from the end of start-up on.
    sorvinta::DesktopIntegration desktop(player, window, port);
    window.show();
    return app.exec();
}
