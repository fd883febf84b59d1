#include "app/SmsWiring.h"

#include "members/ui/MemberQueryDialog.h"
#include "platform/excel/Workbook.h"
#include "shell/Actions.h"
#include "shell/Unit1.h"
#include "sms/logic/BulkSms.h"
#include "sms/ui/SmsDialogs.h"

void InstallSms()
{
    // The main window's top-bar button. The gateway sign-on at start-up is the start-up
    // sequence's own (SMS_dl), so nothing more is wired for it.
    Actions::define(MainSeam::Sms, OpenSmsCentre);
    // 高级查询 of the member tab is the members' advanced query.
    SetSmsMemberQuery([](QWidget *parent, TClientDataSet &members, const QString &baseSql) {
        AskMemberQuery(parent, baseSql, members);
    });
    // 导入EXCEL文件 reads the first sheet through the workbook reader.
    SetWorkbookSheetReader([](const QString &path, QList<QStringList> &rows, QString &error) {
        const std::unique_ptr<Workbook> book = Workbook::open(path, &error);
        if (!book)
            return false;
        std::optional<QList<QStringList>> sheet = book->rows(QString(), &error);
        if (!sheet)
            return false;
        rows = std::move(*sheet);
        return true;
    });
}
