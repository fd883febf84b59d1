#include "app/MembersWiring.h"

#include "members/ui/TF_M_MoneyRecord.h"
#include "members/ui/TFhyksz.h"
#include "members/ui/TFjfsz.h"
#include "shell/Actions.h"
#include "shell/Frames.h"

void InstallMembers()
{
    Actions::define(SetupSeam::Hyksz, OpenCardTypes);
    Actions::define(PageSeam::MoneyRecord, OpenMoneyRecords);
    Actions::define(SetupSeam::Jfsz, [](QWidget *parent) {
        TFjfsz d(parent);
        d.exec();
    });
}
