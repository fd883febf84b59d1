#pragma once
// TF_Picture ("照片采集"): the webcam's live picture and "拍照", which saves the frame to a
// file of its own (never one an earlier capture left) and closes with OK; "退出" or Esc
// close with Cancel and write nothing. Without a camera the dialog says so and cannot take
// a picture.

#include <QDialog>
#include <QString>

#include <memory>

class QPushButton;
class QWidget;
class Webcam;

namespace Ui {
class TF_Picture;
}

class TF_Picture : public QDialog
{
    Q_OBJECT

public:
    explicit TF_Picture(QWidget *parent = nullptr);
    ~TF_Picture() override;

    QPushButton *Button1() const;   // 拍照
    QPushButton *Button2() const;   // 退出
    // The frame saved by "拍照"; empty before. The caller removes the file once read.
    QString snapshotFile() const { return m_file; }

public slots:
    void Button1Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void saveFrame(const QImage &frame);
    void fail(const QString &why);

    std::unique_ptr<Ui::TF_Picture> ui;
    std::unique_ptr<Webcam> m_camera;
    bool m_started = false;
    QString m_file;
};

// Opens the capture dialog; the file of the frame taken, or empty when none was taken.
QString CapturePhoto(QWidget *parent);
