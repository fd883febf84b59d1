#pragma once
// TFdl ("用户登录"): the login dialog. Borderless and centred; the operator combo is filled
// from DM.CDS_Czy when the dialog is made. Tag holds the mode (0 first login, 1 shift
// handover); what a log-in does is LogIn() in core/logic/login/U_Login.h.

#include "core/logic/login/U_Login.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TFdl;
}

class TFdl : public QDialog
{
    Q_OBJECT

public:
    explicit TFdl(QWidget *parent = nullptr);
    ~TFdl() override;

    int tag() const { return m_tag; }
    void setTag(int mode) { m_tag = mode; }

public slots:
    void RzBmpButton1Click();   // log in
    void RzBmpButton2Click();   // cancel

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::TFdl> ui;
    int m_tag = 0;
};

// Shows the login dialog modally. zt: 0 first login at start-up, 1 the next operator at a
// shift handover (a cancel keeps the old operator).
LoginOutcome U_Login(int zt);
