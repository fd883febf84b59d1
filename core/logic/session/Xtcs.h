#pragma once
// The start-up load of the system parameters into the shared state (U_Public_Xtcs.cpp).

#include <functional>

// Loads the system parameters at start-up; false when the daily member update failed
// (nothing further is loaded then).
bool Load_Xtcs();
void SetDateFormat();

// The IC card key (Sys_Setup.IC_MM) into "Sys_Setup.ini" [IC] ICPWD, where the card reader
// reads it. Run by each good log-in: the server shows the key only to a signed-on operator,
// and cards are read only then. A failed read has shown its message and keeps the old key.
void Load_ICKey();

// Start of the face unit, installed by that unit: run by Load_Xtcs when "SysSetup.ini"
// [Pt_Face] CheckBox_Pt_Face is on (initialise the engine, load the face list on a worker).
void SetFaceStartup(std::function<void()> start);
