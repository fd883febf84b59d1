#pragma once
// The SMS centre's functions, registered with the main window's action registry.

void InstallSms();
