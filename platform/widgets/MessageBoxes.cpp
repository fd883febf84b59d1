#include "platform/widgets/MessageBoxes.h"

#include "platform/msg/Msg.h"
#include "platform/msg/WaitCursor.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace {

QMessageBox::StandardButton toStandard(Msg::Button b)
{
    switch (b) {
    case Msg::Button::Ok: return QMessageBox::Ok;
    case Msg::Button::Yes: return QMessageBox::Yes;
    case Msg::Button::No: return QMessageBox::No;
    case Msg::Button::Cancel: return QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

Msg::Button fromStandard(int b)
{
    switch (b) {
    case QMessageBox::Yes: return Msg::Button::Yes;
    case QMessageBox::No: return Msg::Button::No;
    case QMessageBox::Cancel: return Msg::Button::Cancel;
    default: return Msg::Button::Ok;
    }
}

Msg::Button showBox(const Msg::Shown &box)
{
    QMessageBox mb;
    mb.setWindowTitle(box.caption);
    mb.setText(box.text);
    switch (box.icon) {
    case Msg::Icon::Information: mb.setIcon(QMessageBox::Information); break;
    case Msg::Icon::Question: mb.setIcon(QMessageBox::Question); break;
    case Msg::Icon::Warning: mb.setIcon(QMessageBox::Warning); break;
    case Msg::Icon::Critical: mb.setIcon(QMessageBox::Critical); break;
    case Msg::Icon::None: break;
    }
    QMessageBox::StandardButtons buttons;
    for (Msg::Button b : box.buttons)
        buttons |= toStandard(b);
    mb.setStandardButtons(buttons ? buttons : QMessageBox::Ok);
    mb.setDefaultButton(toStandard(box.defaultButton));
    return fromStandard(mb.exec());
}

void setWaitCursor(bool on)
{
    if (on)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

} // namespace

void InstallMessageBoxes()
{
    Msg::setPresenter(showBox);
    WaitCursor::setIndicator(setWaitCursor);
}
