#pragma once
// The goods subsystem's functions, registered with the main window's action registry.

void InstallGoods();
