#pragma once
// The folders of the program's shipped files and of the shop's own files
// (implemented in Folders.cpp).

#include <QString>

// Folder of the files shipped with the program: the device and gateway libraries, the
// default receipt templates "report/*.mtf", the manual, the companion server.
QString ProgramFolder();
void SetProgramFolder(const QString &folder);   // empty: beside the program again
QString ProgramFile(const QString &name);       // ProgramFolder() + "/" + name

// Folder of the shop's own files on this till: "SysSetup.ini", "Sys_Setup.ini", "Grid.ini",
// the photo folder "Picture", receipt templates edited here, libraries the shop added, and
// the settings of a server run on this machine. IniFile::dataDir() unless set (tests point both folders at
// temporary ones so that parallel runs do not share files).
QString DataFolder();
void SetDataFolder(const QString &folder);      // empty: IniFile::dataDir() again
QString DataFile(const QString &name);          // DataFolder() + "/" + name
// A file the shop may change or add itself (receipt templates, the device and gateway
// libraries): its copy in DataFolder() when there is one, else the one shipped beside the
// program.
QString SuppliedFile(const QString &name);
