#include "app/MembersWiring.h"

#include "core/logic/session/Xtcs.h"
#include "members/logic/U_VqFaceSDK.h"
#include "members/ui/TFhygl.h"
#include "members/ui/TF_Everyday.h"
#include "members/ui/TF_M_Remind.h"
#include "members/ui/TF_M_MoneyRecord.h"
#include "members/ui/TFhyksz.h"
#include "members/ui/TFjfsz.h"
#include "shell/Actions.h"
#include "shell/Frames.h"
#include "shell/Unit1.h"

#include <QCoreApplication>

void InstallMembers()
{
    Actions::define(PageSeam::Hygl, OpenMemberList);
    Actions::define(SetupSeam::Hyksz, OpenCardTypes);
    Actions::define(PageSeam::MoneyRecord, OpenMoneyRecords);
    Actions::define(PageSeam::Remind, OpenMemberReminds);
    Actions::define(MainSeam::Everyday, OpenEveryday);
    Actions::define(SetupSeam::Jfsz, [](QWidget *parent) {
        TFjfsz d(parent);
        d.exec();
    });
    // The face unit starts with the system parameters when [Pt_Face] asks for it.
    SetFaceStartup([] { VqFaceInitialize(); });
    // The face list is emptied when the program ends, with the application object.
    static const bool atEnd = (qAddPostRoutine(ClearFaceList), true);
    Q_UNUSED(atEnd);
}
