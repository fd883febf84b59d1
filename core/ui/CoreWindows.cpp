/*
 * Registers the two logic-layer windows: the permission notice runs modally over the active
 * window, and the SMS window is filled from the job and text, run, and reports whether it was
 * accepted.
 */
#include "core/ui/CoreWindows.h"

#include "core/logic/login/Popedom.h"
#include "core/logic/sms/U_SMS.h"
#include "core/ui/TF_Popedom.h"
#include "core/ui/TF_Send_SMS.h"

#include <QApplication>

void InstallCoreWindows()
{
    SetPopedomNoticeWindow([] {
        TF_Popedom dialog(QApplication::activeWindow());
        dialog.exec();
    });
    SetSendSmsWindow([](const Thyxx_SMS &job, const QString &text) {
        TF_Send_SMS window;
        window.setKind(job.Sms_lx);
        window.setMember(job.hykh, job.hymc, job.lxdh);
        window.setText(text);
        RunSendSmsDialog(window);
        return window.accepted();
    });
}
