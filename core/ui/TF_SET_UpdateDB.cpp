#include "core/ui/TF_SET_UpdateDB.h"

#include "core/logic/session/Gateway.h"
#include "platform/msg/Msg.h"

#include "ui_TF_SET_UpdateDB.h"

bool UpdateDatabase()
{
    // The typed-call pattern shows a refusal ("服务器返回提示！" + Result_Str) and a local
    // failure ("本地提示：" + CR + message) and puts the cursor back.
    if (!TypedCall(ResultRule::ResultStr, [](TServerMethods1Client &s, QString &text) { return s.Update_Data(text); }))
        return false;
    Msg::Info(UpdateDBText::Done);
    return true;
}

TF_SET_UpdateDB::TF_SET_UpdateDB(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TF_SET_UpdateDB>())
{
    ui->setupUi(this);
    connect(ui->Button1, &QPushButton::clicked, this, &TF_SET_UpdateDB::Button1Click);
}

TF_SET_UpdateDB::~TF_SET_UpdateDB() = default;

void TF_SET_UpdateDB::Button1Click() { UpdateDatabase(); }
