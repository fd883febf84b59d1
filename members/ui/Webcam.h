#pragma once
// The webcam the photo capture uses: the live picture in a widget of the capture dialog and
// one frame on request. The real one goes through Qt Multimedia (the first camera of the
// system); tests install a stand-in that yields a fixed image.

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

class Webcam : public QObject
{
    Q_OBJECT

public:
    ~Webcam() override = default;
    // Starts the live picture inside `preview`; empty when it runs, otherwise why it cannot
    // (no camera, or the camera refused).
    virtual QString start(QWidget *preview) = 0;
    // Asks for one frame: captured or failed follows.
    virtual void capture() = 0;

signals:
    void captured(const QImage &frame);
    void failed(const QString &why);
};

using WebcamFactory = std::function<std::unique_ptr<Webcam>()>;
// Replaces the webcam for tests; an empty factory restores the real one. Returns the
// previous factory.
WebcamFactory SetWebcamFactory(WebcamFactory factory);
std::unique_ptr<Webcam> MakeWebcam();
