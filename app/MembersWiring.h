#pragma once
// The members subsystem's functions, registered with the main window's action registry.

void InstallMembers();
