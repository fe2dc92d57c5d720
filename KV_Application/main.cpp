// The shell program. Until the start-up sequence exists it opens an empty main window.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KV_Application"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("KV_Application"));
    window.resize(1024, 768);
    window.show();
    return app.exec();
}
