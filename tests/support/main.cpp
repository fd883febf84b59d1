#ifdef QZORIN_TEST_GUI
#include "platform/report/ReportPrinting.h"
#include "platform/widgets/MessageBoxes.h"
#include <QApplication>
#else
#include <QCoreApplication>
#endif
#ifdef QZORIN_TEST_WINDOWS
#include "core/ui/CoreWindows.h"
#endif

#include <QTemporaryDir>
#include <gtest/gtest.h>

// Every test program runs with an application object, so that event loops, timers and (on
// Qt's offscreen platform) widgets behave as in the program without a screen: the logic's
// tests on a QCoreApplication, those with windows on a QApplication with the message boxes,
// the report preview and printers and, for the till's windows, the windows its logic shows
// installed as the program does.
// The shop's data folder is a temporary one: no test reads or writes the user's own.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir data;
    if (!data.isValid())
        return 1;
    qputenv("QZORIN_DATA", data.path().toLocal8Bit());
    ::testing::InitGoogleTest(&argc, argv);
#ifdef QZORIN_TEST_GUI
    QApplication app(argc, argv);
    InstallMessageBoxes();
    InstallReportOutput();
#else
    QCoreApplication app(argc, argv);
#endif
#ifdef QZORIN_TEST_WINDOWS
    InstallCoreWindows();
#endif
    return RUN_ALL_TESTS();
}
