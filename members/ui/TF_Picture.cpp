/*
 * Shows the webcam's live picture in a modal dialog and saves one captured frame as a BMP file
 * under a new name in the temp folder. The camera is made on the first show, with its captured
 * signal going to saveFrame and its failed signal going to fail. Button1 stays disabled while a
 * capture is pending, and fail enables it again. On success saveFrame keeps the file name and
 * accepts. CapturePhoto then returns that name, or an empty string when the dialog was cancelled.
 */
#include "members/ui/TF_Picture.h"

#include "members/ui/Webcam.h"
#include "platform/msg/Msg.h"

#include "ui_TF_Picture.h"

#include <QDir>
#include <QTemporaryFile>

TF_Picture::TF_Picture(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TF_Picture>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("F_Picture"));
    connect(ui->Button1, &QPushButton::clicked, this, &TF_Picture::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TF_Picture::~TF_Picture() = default;

QPushButton *TF_Picture::Button1() const { return ui->Button1; }
QPushButton *TF_Picture::Button2() const { return ui->Button2; }

void TF_Picture::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // showEvent runs on every show, so this flag makes the camera and its connections only once,
    // even if the dialog is hidden and shown again.
    if (m_started)
        return;
    m_started = true;
    m_camera = MakeWebcam();
    connect(m_camera.get(), &Webcam::captured, this, &TF_Picture::saveFrame);
    connect(m_camera.get(), &Webcam::failed, this, &TF_Picture::fail);
    // An empty result means the camera is running in Panel1; any other text is the reason, and
    // with Button1 disabled no capture can be requested.
    const QString why = m_camera->start(ui->Panel1);
    if (!why.isEmpty()) {
        ui->Button1->setEnabled(false);
        Msg::Info(why);
    }
}

void TF_Picture::Button1Click()
{
    // Button1Click is a public slot and can be called directly, so it checks again that there is a
    // camera and no capture still pending.
    if (!m_camera || !ui->Button1->isEnabled())
        return;
    ui->Button1->setEnabled(false);   // one frame at a time
    m_camera->capture();
}

void TF_Picture::fail(const QString &why)
{
    ui->Button1->setEnabled(true);
    Msg::Info(why);
}

void TF_Picture::saveFrame(const QImage &frame)
{
    // QTemporaryFile replaces XXXXXX with a unique suffix when opened, so each capture gets its
    // own file instead of reusing an earlier one.
    QTemporaryFile file(QDir::temp().filePath(QStringLiteral("Capture_XXXXXX.bmp")));
    // The file must outlive this object; the caller removes it after reading.
    file.setAutoRemove(false);
    if (frame.isNull() || !file.open() || !frame.save(&file, "BMP")) {
        const QString name = file.fileName();
        file.close();
        // Removal is skipped when no file name was produced.
        if (!name.isEmpty())
            QFile::remove(name);
        fail(QStringLiteral("照片无法保存：") + file.errorString());
        return;
    }
    m_file = file.fileName();
    file.close();
    accept();
}

QString CapturePhoto(QWidget *parent)
{
    TF_Picture dialog(parent);
    // Any result other than Accepted means no frame was saved, so the caller gets an empty string.
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.snapshotFile();
}
