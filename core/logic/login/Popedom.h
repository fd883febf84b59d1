#pragma once
// The operator's rights. Each of the five area strings Qx[1..5] holds one character per
// flag, '1' granted and '0' not, in the order of the operator dialog's permission tree.
// Every guarded action asks HasPopedom with a flag named in rules/Rights.h, the table the
// server tests the same rights by; the lists below are what the operator dialog builds the
// strings from.

#include "rules/Rights.h"

#include <QList>
#include <QString>

#include <functional>

namespace PopedomArea = Rights::Area;

struct PopedomAreaInfo
{
    int area;             // 1..5, the index into Qx
    QString column;       // column of UserPopedom
    QString caption;      // node of the permission tree
    int flagCount;
};

struct PopedomFlag
{
    int area;
    int pos;              // from 1
    QString caption;
};

// The five areas, in Qx order.
const QList<PopedomAreaInfo> &PopedomAreas();
// All 58 flags, area by area, each area by position.
const QList<PopedomFlag> &PopedomFlags();
// The caption of one flag; empty when area or pos is outside the table.
QString PopedomCaption(int area, int pos);

// Show: a refusal shows the notice TF_Popedom modally (actions that are refused).
// Silent: only the decision (actions that choose what to show, such as cost columns).
enum class PopedomNotice { Show, Silent };

// True when the signed-on operator holds flag `pos` of `area`. The operator "admin" holds
// every flag; anyone else only when the character at pos of Qx[area] is '1'. A flag missing
// from the string (too short, or empty because the operator has no UserPopedom row) is
// refused, and so is an area or position outside the table.
bool HasPopedom(int area, int pos, PopedomNotice notice = PopedomNotice::Show);
bool HasPopedom(Rights::Flag flag, PopedomNotice notice = PopedomNotice::Show);

// Shows the no-permission notice (the dialog, or the hook when one is installed). The dialog
// shows only on the user-interface thread; the guarded actions all run there.
void ShowPopedomNotice();
// Tests replace the modal notice with a hook; an empty hook restores the dialog.
// Returns the previous hook.
using PopedomNoticeHook = std::function<void()>;
PopedomNoticeHook SetPopedomNoticeHook(PopedomNoticeHook hook);
// The modal dialog itself (TF_Popedom), installed with the windows at start.
void SetPopedomNoticeWindow(std::function<void()> show);
