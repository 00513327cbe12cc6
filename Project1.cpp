// Lirabo: the program body. Makes the reader window (which loads the history
// and opens the last document), then the hidden recent-files dialog, and runs
// the event loop until the reader window closes.

#include "Unit1.h"
#include "Unit2.h"
#include "platform/CommandLine.h"
#include "platform/TApplication.h"
#include "resources/Version.h"

#include <exception>
#include <iostream>
#include <new>

int main(int argc, char** argv) {
    // --help and --version answer before Qt looks for a display.
    const lirabo::CommandLineAnswer commandLine = lirabo::ReadCommandLine(argc, argv);
    if (const int status = lirabo::AnswerCommandLine(commandLine); status >= 0)
        return status;
    // Every handler runs through RunHandler, which shows what it throws; what
    // is thrown outside them (out of memory while making the windows, say) ends
    // the program with its reason, never as an uncaught exception.
    try {
        lirabo::TApplication app(argc, argv);
        QCoreApplication::setApplicationVersion(QString::fromLatin1(lirabo::kFileVersion));
        Form1 = new TForm1;
        Form2 = new TForm2(Form1);
        Form1->show();
        // A file named on the command line (the desktop entry's %f) opens as a drop of it.
        QByteArrayList given;
        for (const std::string& document : commandLine.documents)
            given.append(QByteArray::fromStdString(document));
        Form1->OpenGiven(given);
        const int code = QApplication::exec();
        delete Form1;
        return code;
    } catch (const std::bad_alloc&) {
        std::cerr << "lirabo: out of memory\n";
    } catch (const std::exception& e) {
        std::cerr << "lirabo: " << e.what() << "\n";
    }
    return 1;
}
