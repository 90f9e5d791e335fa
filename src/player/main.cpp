// The program: one window over the music folders next to the program file.

#include <QApplication>

#include "app_folder.h"
#include "device_port.h"
#include "main_window.h"
#include "player.h"
#include "single_instance.h"

int main(int argc, char** argv) {
    // Another copy of this program file runs: end at once, touching nothing.
    if (!sorvinta::claimSingleInstance()) return 0;

    QApplication app(argc, argv);
    sorvinta::DevicePort port;
    sorvinta::MainWindow window;
    sorvinta::Player player(window, port, sorvinta::applicationFolder());
    player.Form_Load();
    window.show();
    return app.exec();
}
