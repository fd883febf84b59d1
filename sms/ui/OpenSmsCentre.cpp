/*
 * Opens the SMS centre modally and holds its two replaceable hooks in file-scope function objects.
 * Each setter swaps in the new hook and hands back the old one, so a caller can put the old one
 * back.
 */
#include "sms/ui/SmsDialogs.h"

#include "sms/ui/TF_SMS.h"

#include <QFileDialog>

namespace {

SmsMemberQuery g_memberQuery;
SmsFileChooser g_chooser;

} // namespace

void OpenSmsCentre(QWidget *parent)
{
    TF_SMS w(parent);
    w.exec();
}

SmsMemberQuery SetSmsMemberQuery(SmsMemberQuery query)
{
    std::swap(g_memberQuery, query);
    return query;
}

bool RunSmsMemberQuery(QWidget *parent, TClientDataSet &members, const QString &baseSql)
{
    if (!g_memberQuery)
        return false;
    g_memberQuery(parent, members, baseSql);
    return true;
}

SmsFileChooser SetSmsFileChooser(SmsFileChooser chooser)
{
    std::swap(g_chooser, chooser);
    return chooser;
}

QString ChooseSmsFile(QWidget *parent, const QString &filter)
{
    // An empty chooser falls back to the standard open-file dialog, with no caption and no start
    // folder.
    if (g_chooser)
        return g_chooser(parent, filter);
    return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
}
