#include <QApplication>
#include <gtest/gtest.h>

// Every test program runs with an application object on Qt's offscreen platform, so that
// event loops, timers and widgets behave as in the program without a screen.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
