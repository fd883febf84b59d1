#pragma once
// The face-recognition unit: the interface through which the start-up and the photo store
// address a face engine. This system has no engine: initialising only sets the flag, and a
// photo stored changes nothing here. Reached only while "SysSetup.ini" [Pt_Face]
// CheckBox_Pt_Face lets it (see FaceCaptureOff).

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>

struct TFaceRecord
{
    QString hykh;                  // card number
    QByteArray faceTemplate;
    QRect facePosition;
    QByteArray facialFeatures;
    QList<QByteArray> pictures;    // the member's pictures
};

extern QList<TFaceRecord> FaceList;   // nothing fills it
extern bool FaceInitializezt;         // the engine was initialised

// Sets FaceInitializezt; true.
bool VqFaceInitialize();
// After every photo store; does nothing.
void UpdateFaceList(const QString &Hykh);
// At program end.
void ClearFaceList();

// "SysSetup.ini" [Pt_Face] CheckBox_Pt_Face: on, the member editor offers no webcam capture.
bool FaceCaptureOff();
