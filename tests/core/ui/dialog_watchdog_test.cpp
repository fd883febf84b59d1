// The tests' own guard: a dialog that a test acts on but that never closes fails that test
// and is rejected, instead of holding the whole run until the runner's limit.

#include "ModalDialogs.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QDialog>

TEST(DialogWatchdog, ADialogThatNeverClosesFailsItsTestInsteadOfHangingIt)
{
    const int kept = DialogWatchdogMs();
    DialogWatchdogMs() = 100;
    QDialog stubborn;
    int result = -1;
    EXPECT_NONFATAL_FAILURE(
        {
            WhenShown<QDialog>([](QDialog &) {});   // acts, but never closes it
            result = stubborn.exec();
        },
        "is still open");
    EXPECT_EQ(result, QDialog::Rejected);
    DialogWatchdogMs() = kept;

    // A dialog that closes in time is left alone.
    QDialog polite;
    WhenShown<QDialog>([](QDialog &d) { d.accept(); });
    EXPECT_EQ(polite.exec(), QDialog::Accepted);
}
