/*
 * Defines the shared session globals with their start-up defaults, the process-wide lock that
 * guards them, and the cashier's prompt handling. SetCashierSearchPrompt stores the new prompt
 * under the write lock, then signals windows already shown.
 */
#include "core/logic/session/State.h"

#include <QWriteLocker>

QString Czy, CzyID, Qx[7], Chain_ID, Chain_Name;
QDateTime BeginDateTime;
bool Use_ID = false, Everyday = false, BlurQuery = false, Only_Brush = false, Int_Consume = false, ModMoney = false,
     AddConsume = false, Clear_Member = false, Telephone = false, MinusStock = false, SMS_TX = false;
int Birthday = 0, Decimal_Digits = 0, Integral = 0, jckxz = 0;
QString SelectTJ;
int M_Integral = 0, Integral_Mod = 0;
Currency IntegralMoney;
bool Diploid = false, Djq_jf = false;
QString SMS_Name, SMS_Pass, hysr_nr, hyjf_nr, hyxf_nr, dhjf_nr, Net_Str;
int SMS_Net = 0;
bool hysr_SMS = false, hyxf_SMS = false, hyjf_SMS = false, dhjf_SMS = false;
QString SQL_Member;

QString CashierSearchPrompt;
QString ICStatusText;

QReadWriteLock &StateLock()
{
    static QReadWriteLock lock;
    return lock;
}

// Later switches override earlier ones: onlyBrush beats useId, and useId beats blurQuery. For
// example, when all three are true the result is the swipe-card prompt.
QString SearchPrompt(bool blurQuery, bool useId, bool onlyBrush)
{
    QString prompt = blurQuery ? QStringLiteral("请输入会员卡号或姓名(F12)：") : QStringLiteral("请输入会员卡号(F12)：");
    if (useId)
        prompt = QStringLiteral("请输入会员卡号(F12)：");
    if (onlyBrush)
        prompt = QStringLiteral("请刷卡(F12)：");
    return prompt;
}

void SetCashierSearchPrompt(const QString &prompt)
{
    {
        QWriteLocker lock(&StateLock());
        CashierSearchPrompt = prompt;
    }
    // Emitted after the write lock is released, so a directly connected slot that takes StateLock
    // does not block on it.
    emit StateEvents::instance().cashierSearchPromptChanged(prompt);
}

StateEvents &StateEvents::instance()
{
    static StateEvents events;
    return events;
}
