// The till program. Start-up opens the server session; the windows come on top of it.

#include "core/U_Public.h"
#include "core/pdm.h"
#include "platform/widgets/Msg.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("霁岚松会员"));
    CreateDM();
    if (!LinkData()) {
        Msg::ShowMessage(GatewayText::ConnectFailed);
        return 1;
    }
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("霁岚松会员管理系统 v7.0"));
    auto *label = new QLabel(QStringLiteral("已连接服务器 %1:%2")
                                 .arg(DM->Con1.Params.value(QStringLiteral("HostName")),
                                      DM->Con1.Params.value(QStringLiteral("Port"))));
    label->setAlignment(Qt::AlignCenter);
    w.setCentralWidget(label);
    w.resize(800, 600);
    w.show();
    return app.exec();
}
