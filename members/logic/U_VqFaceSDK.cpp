/*
 * Holds the face list and its initialised flag, with an initialiser that only sets the flag, an
 * empty update, a clear, and one INI switch read.
 */
#include "members/logic/U_VqFaceSDK.h"

#include "core/logic/session/Folders.h"
#include "platform/ini/IniFile.h"

QList<TFaceRecord> FaceList;
bool FaceInitializezt = false;

bool VqFaceInitialize()
{
    FaceInitializezt = true;
    return true;
}

void UpdateFaceList(const QString &) {}

void ClearFaceList() { FaceList.clear(); }

bool FaceCaptureOff()
{
    return IniFile(DataFile(QStringLiteral("SysSetup.ini"))).readBool(QStringLiteral("Pt_Face"), QStringLiteral("CheckBox_Pt_Face"), false);
}
