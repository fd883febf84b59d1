// The SMS centre as the program wires it: the main window's top-bar button opens it.

#include "WorkbookFixture.h"
#include "admin_session.h"

#include "app/SmsWiring.h"
#include "shell/Actions.h"
#include "shell/Unit1.h"
#include "sms/logic/BulkSms.h"
#include "sms/ui/SmsDialogs.h"
#include "platform/dataset/ClientDataSet.h"

#include <QTemporaryDir>

TEST_F(AdminSession, TopBarButtonOpensTheSmsCentre)
{
    InstallSms();
    {
        // ModalCloser records the object name of each modal dialog that opens, and the callback
        // checks the dialog's caption as it comes up.
        ModalCloser closer([](QDialog &d) { EXPECT_EQ(d.windowTitle(), QStringLiteral("短信群发")); });
        Actions::run(MainSeam::Sms, nullptr);
        EXPECT_EQ(closer.opened, QStringList{QStringLiteral("TF_SMS")});
    }
    {
        // 高级查询 of the member tab is the members' advanced query.
        TClientDataSet members;
        ModalCloser closer;
        // The query text is passed straight through. The only checks are that the call reports
        // true and that the advanced-query dialog is the one that opens.
        EXPECT_TRUE(RunSmsMemberQuery(nullptr, members, QStringLiteral("select M_id,M_Name,M_Tel from Member where 1=1")));
        EXPECT_EQ(closer.opened, QStringList{QStringLiteral("F_M_Query")});
    }
    // These resets clear the hooks the test relied on, so other AdminSession tests do not inherit
    // them.
    SetSmsMemberQuery({});
    Actions::define(MainSeam::Sms, {});
}

TEST_F(AdminSession, TheNumberImportReadsWorkbooksThroughTheReader)
{
    InstallSms();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("numbers.xlsx"));
    // The three cells are text, a plain number and a number with a zero-padded format. The reader
    // must return 13900000002 with no decimal part and 123 as 000123.
    WriteXlsx(path, {{QStringLiteral("号码"), {{QStringLiteral("13800000001")}, {13900000002.0}, {FormattedNumber{123, "000000"}}}}});
    QList<QStringList> rows;
    QString error;
    ASSERT_TRUE(ReadWorkbookSheet(path, rows, error)) << error.toStdString();
    EXPECT_EQ(rows, (QList<QStringList>{{QStringLiteral("13800000001")}, {QStringLiteral("13900000002")}, {QStringLiteral("000123")}}));
    // A missing file must fail and leave an error text.
    EXPECT_FALSE(ReadWorkbookSheet(folder.filePath(QStringLiteral("none.xlsx")), rows, error));
    EXPECT_FALSE(error.isEmpty());
    // The workbook reader is cleared here along with the two hooks the first test clears.
    SetWorkbookSheetReader({});
    SetSmsMemberQuery({});
    Actions::define(MainSeam::Sms, {});
}
