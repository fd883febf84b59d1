/*
 * Provides the webcam behind MakeWebcam. A factory installed by SetWebcamFactory takes precedence;
 * otherwise QtWebcam wires the first system camera, an image capture and a video widget into one
 * capture session. Frames and errors come back only through the captured and failed signals.
 */
#include "members/ui/Webcam.h"

#include <QCamera>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace {

const QString NoCamera = QStringLiteral("没有找到摄像头，不能采集照片！");

class QtWebcam : public Webcam
{
public:
    QString start(QWidget *preview) override
    {
        // With no video input, start returns the message and builds nothing, so a later capture()
        // reports that the camera is not ready.
        const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
        if (cameras.isEmpty())
            return NoCamera;
        m_camera = std::make_unique<QCamera>(cameras.first());
        m_capture = std::make_unique<QImageCapture>();
        m_session.setCamera(m_camera.get());
        m_session.setImageCapture(m_capture.get());
        // The video widget and a margin-free layout are made children of preview, so they are
        // destroyed along with it.
        auto *video = new QVideoWidget(preview);
        auto *layout = new QVBoxLayout(preview);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(video);
        m_session.setVideoOutput(video);
        // The frame id given by imageCaptured is dropped; only the image goes on through captured.
        connect(m_capture.get(), &QImageCapture::imageCaptured, this, [this](int, const QImage &frame) { emit captured(frame); });
        connect(m_capture.get(), &QImageCapture::errorOccurred, this,
                [this](int, QImageCapture::Error, const QString &why) { emit failed(QStringLiteral("拍照失败：") + why); });
        connect(m_camera.get(), &QCamera::errorOccurred, this,
                [this](QCamera::Error, const QString &why) { emit failed(QStringLiteral("摄像头出错：") + why); });
        m_camera->start();
        // A camera that fails at once returns its error text here; a later failure arrives through
        // failed.
        if (m_camera->error() != QCamera::NoError)
            return QStringLiteral("摄像头出错：") + m_camera->errorString();
        return QString();
    }
    void capture() override
    {
        // Before start has made a capture, or while the session is not ready, the request fails at
        // once through failed instead of being queued.
        if (!m_capture || !m_capture->isReadyForCapture()) {
            emit failed(QStringLiteral("摄像头还没有准备好，请稍后再拍照"));
            return;
        }
        m_capture->capture();
    }
    // The camera stops and the session lets go of the capture and the camera before the unique_ptr
    // members free them.
    ~QtWebcam() override
    {
        if (m_camera)
            m_camera->stop();
        m_session.setImageCapture(nullptr);
        m_session.setCamera(nullptr);
    }

private:
    QMediaCaptureSession m_session;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QImageCapture> m_capture;
};

WebcamFactory &factory()
{
    static WebcamFactory f;
    return f;
}

} // namespace

// Returns the factory that was installed, so a test can put it back.
WebcamFactory SetWebcamFactory(WebcamFactory f) { return std::exchange(factory(), std::move(f)); }

std::unique_ptr<Webcam> MakeWebcam()
{
    if (factory())
        return factory()();
    return std::make_unique<QtWebcam>();
}
