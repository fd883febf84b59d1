/*
 * Keeps two base folders behind one mutex. Each is an override where empty means IniFile's
 * default, and a file path is the folder, "/", and the name. SuppliedFile prefers the data
 * folder's copy of a file, else the program folder's.
 */
#include "core/logic/session/Folders.h"

#include "platform/ini/IniFile.h"

#include <QFileInfo>
#include <QMutex>

namespace {
QMutex g_folderMutex;
QString g_programFolder;   // under g_folderMutex
QString g_dataFolder;      // under g_folderMutex
} // namespace

QString ProgramFolder()
{
    QMutexLocker lock(&g_folderMutex);
    return g_programFolder.isEmpty() ? IniFile::programDir() : g_programFolder;
}

void SetProgramFolder(const QString &folder)
{
    QMutexLocker lock(&g_folderMutex);
    g_programFolder = folder;
}

QString ProgramFile(const QString &name) { return ProgramFolder() + u'/' + name; }

QString DataFolder()
{
    QMutexLocker lock(&g_folderMutex);
    return g_dataFolder.isEmpty() ? IniFile::dataDir() : g_dataFolder;
}

void SetDataFolder(const QString &folder)
{
    QMutexLocker lock(&g_folderMutex);
    g_dataFolder = folder;
}

QString DataFile(const QString &name) { return DataFolder() + u'/' + name; }

QString SuppliedFile(const QString &name)
{
    const QString own = DataFile(name);
    // Existence is checked on every call, so a copy added while the program runs is used from the
    // next call.
    return QFileInfo::exists(own) ? own : ProgramFile(name);
}
