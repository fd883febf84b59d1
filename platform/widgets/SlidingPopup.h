#pragma once
// A small notice that slides up at the bottom right of the screen and closes itself after a
// few seconds. Several open at once stack upwards, each above the previous one.

#include <QPointer>
#include <QWidget>

class QLabel;
class QPropertyAnimation;

class SlidingPopup : public QWidget
{
    Q_OBJECT
public:
    // text may hold carriage returns as line breaks.
    SlidingPopup(const QString &title, const QString &text, int seconds = 5,
                 QSize size = QSize(200, 100));
    ~SlidingPopup() override;

    // Creates, shows and slides up a pop-up; it deletes itself when it closes.
    static SlidingPopup *popUp(const QString &title, const QString &text, int seconds = 5);
    // The pop-ups open now, oldest first.
    static QList<SlidingPopup *> openPopups();

    QString title() const { return m_title; }
    QString text() const { return m_text; }

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void slideIn();

    QString m_title;
    QString m_text;
    QPropertyAnimation *m_slide = nullptr;
};
