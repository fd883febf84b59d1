#pragma once
// The windows the logic of subsystem 1 shows through its seams: the no-permission notice
// (HasPopedom) and the send window of a notification SMS (SMS_Send_ts). The program and
// the test programs with windows install them at start.

void InstallCoreWindows();
