// The shell program: the user starts it, optionally with a "$"-separated command line
// (ApplicationPath=...$RegisterName=...); --help and --version print and exit.

#include "ProgramObject.h"
#include "modMain.h"

#include <KvVersion.h>

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

// Printed unchanged by --help; nothing in this file parses the options it lists, since the whole
// argument text goes to modMain::CommandLine.
const char* const Usage =
    "Usage: KV_Application [COMMAND LINE]\n"
    "Starts a business application of the KV framework: the login window, then its main\n"
    "window.\n"
    "\n"
    "The command line is one text of Name=Value arguments separated by $ signs.\n"
    "  ApplicationPath=DIR  the application's folder (metadata/Information.xml);\n"
    "                       by default the program's folder\n"
    "  RegisterName=NAME    the application's name: settings, title, database file;\n"
    "                       by default the program's file name\n"
    "  DataSource=SOURCE    sqlite:PATH or postgresql://user@host:port/database; by\n"
    "                       default KV_DATA_SOURCE, else an SQLite file in the user's\n"
    "                       data folder, created at the first start\n"
    "  StartPath=DIR        the folder whose metadata/System.xml is the framework\n"
    "                       metadata; by default the program's folder, or the installed\n"
    "                       share/kv\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Example: KV_Application 'ApplicationPath=/usr/share/kv/demo$RegisterName=KVDemo'\n"
    "(kv-demo starts the demo application so).\n";

/// --help and --version are answered before a window or a display is opened.
bool answeredOption(int argc, char** argv, int& exitCode)
{
    // Only a lone argument can be an option: with no argument, or with "--help" among others, the
    // arguments fall through to a normal start and become part of the command-line text.
    if (argc != 2)
        return false;
    // The match is exact, so "--Version" or "-v" are not answered here.
    if (std::strcmp(argv[1], "--version") == 0) {
        std::fputs("KV_Application (KV framework) " KV_VERSION_STRING "\n", stdout);
        exitCode = 0;
        return true;
    }
    if (std::strcmp(argv[1], "--help") == 0) {
        std::fputs(Usage, stdout);
        exitCode = 0;
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    int exitCode = 0;
    if (answeredOption(argc, argv, exitCode))
        return exitCode;
    QApplication app(argc, argv);
    kv::ProgramObject program;
    // A failed start returns 1; Main has already shown the failure and ended the program.
    if (!kv::modMain::Main(program, kv::modMain::CommandLine(QApplication::arguments())))
        return 1;
    // A silent start has done its work when the start-up returns.
    if (!kv::modMain::HasVisibleWindow())
        return 0;
    // The event loop runs until the program quits, and its code becomes the exit code.
    return app.exec();
}
