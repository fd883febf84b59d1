#include "app/MembersWiring.h"

#include "members/ui/TFhyksz.h"
#include "shell/Actions.h"
#include "shell/Frames.h"

void InstallMembers()
{
    Actions::define(SetupSeam::Hyksz, OpenCardTypes);
}
