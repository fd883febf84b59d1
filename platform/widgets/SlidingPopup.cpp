#include "platform/widgets/SlidingPopup.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QList<SlidingPopup *> &openList()
{
    static QList<SlidingPopup *> list;
    return list;
}

} // namespace

SlidingPopup::SlidingPopup(const QString &title, const QString &text, int seconds, QSize size)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_title(title), m_text(text)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("SlidingPopup"));
    setFixedSize(size);
    setStyleSheet(QStringLiteral("#SlidingPopup { background: #fdfdf3; border: 1px solid #6a8fbf; }"
                                 "#title { background: #6a8fbf; color: white; font-weight: bold; padding: 2px; }"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    auto *head = new QLabel(title, this);
    head->setObjectName(QStringLiteral("title"));
    auto *body = new QLabel(QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')), this);
    body->setObjectName(QStringLiteral("body"));
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    layout->addWidget(head);
    layout->addWidget(body, 1);

    openList().append(this);
    QTimer::singleShot(seconds * 1000, this, &QWidget::close);
}

SlidingPopup::~SlidingPopup()
{
    openList().removeAll(this);
}

SlidingPopup *SlidingPopup::popUp(const QString &title, const QString &text, int seconds)
{
    auto *p = new SlidingPopup(title, text, seconds);
    p->slideIn();
    return p;
}

QList<SlidingPopup *> SlidingPopup::openPopups()
{
    return openList();
}

void SlidingPopup::mousePressEvent(QMouseEvent *)
{
    close();
}

void SlidingPopup::slideIn()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    // Stack above the pop-ups that are still open.
    int stacked = 0;
    for (SlidingPopup *p : openList())
        if (p != this)
            stacked += p->height();
    const QPoint end(area.right() - width() + 1, area.bottom() - height() + 1 - stacked);
    const QPoint start(end.x(), area.bottom() + 1);
    move(start);
    show();
    m_slide = new QPropertyAnimation(this, "pos", this);
    m_slide->setDuration(400);
    m_slide->setStartValue(start);
    m_slide->setEndValue(end);
    m_slide->start();
}
