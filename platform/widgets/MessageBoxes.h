#pragma once
// The widget side of the message boxes and of the wait cursor (platform/msg): QMessageBox
// with the box's caption, icon and buttons, and the application's override cursor. The
// program and the test programs with windows install both at start.

void InstallMessageBoxes();
