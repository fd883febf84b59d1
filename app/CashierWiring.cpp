/*
 * Wraps the cashier frame TF_Consume in a ConsumePage whose overrides forward the shell's calls
 * straight to the frame, and installs a factory that builds such pages and connects each new frame
 * to the messages the single instance receives.
 */
#include "app/CashierWiring.h"

#include "cashier/ui/P_Consume.h"
#include "cashier/ui/TF_Set_KX.h"
#include "cashier/ui/TFjbgl.h"
#include "platform/os/SingleInstance.h"
#include "shell/Actions.h"
#include "shell/Unit1.h"

#include <QPointer>
#include <QVBoxLayout>

ConsumePage::ConsumePage(QWidget *parent) : CashierPage(parent), m_frame(new TF_Consume(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
}

bool ConsumePage::cashierKey(int key) { return m_frame->cashierKey(key); }
void ConsumePage::findMember(const QString &cardNo) { m_frame->findMember(cardNo); }
void ConsumePage::ClearMember() { m_frame->ClearMember(); }
QList<HouseGrid *> ConsumePage::grids() const { return m_frame->grids(); }

CashierPageFactory InstallCashier(SingleInstance *instance)
{
    Actions::define(MainSeam::Jbgl, OpenShiftHandover);
    Actions::define(MainSeam::SetKX, [](QWidget *parent) {
        TF_Set_KX d(parent);
        d.exec();
    });
    // QPointer becomes null if the SingleInstance is destroyed first, so a page built afterwards
    // skips the connection rather than touching a dangling object.
    QPointer<SingleInstance> source(instance);
    return SetCashierPageFactory([source](QWidget *parent) {
        auto *page = new ConsumePage(parent);
        if (source)
            QObject::connect(source, &SingleInstance::messageReceived, page->frame(), &TF_Consume::WMCOPYDATA);
        return page;
    });
}
