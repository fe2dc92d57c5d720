// The shell program: the user starts it, optionally with a "$"-separated command line
// (ApplicationPath=...$RegisterName=...).

#include "ProgramObject.h"
#include "modMain.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    kv::ProgramObject program;
    if (!kv::modMain::Main(program, kv::modMain::CommandLine(QApplication::arguments())))
        return 1;
    // A silent start has done its work when the start-up returns.
    if (!kv::modMain::HasVisibleWindow())
        return 0;
    return app.exec();
}
