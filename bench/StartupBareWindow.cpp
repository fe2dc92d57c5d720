// The yardstick of the start-up benchmark: a Qt program that shows an empty main window
// and ends once the window has had its first turn of the event loop.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.showMaximized();
    QCoreApplication::processEvents();
    return window.isVisible() ? 0 : 1;
}
