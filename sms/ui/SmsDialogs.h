#pragma once
// The SMS centre's windows for the rest of the program: the centre itself (the main window's
// top-bar button) and the seams it leaves for other subsystems and for tests.

#include "platform/dataset/ClientDataSet.h"

#include <QString>

#include <functional>

class QWidget;

// TF_SMS, modal over parent.
void OpenSmsCentre(QWidget *parent);

// 高级查询 of the member tab: the members subsystem's advanced query, given the tab's member
// list and its base query, which it fills. Installed at start; without one the button says
// that the function is not available yet. Returns the previous one.
using SmsMemberQuery = std::function<void(QWidget *parent, TClientDataSet &members, const QString &baseSql)>;
SmsMemberQuery SetSmsMemberQuery(SmsMemberQuery query);
// Runs the installed query; false when there is none.
bool RunSmsMemberQuery(QWidget *parent, TClientDataSet &members, const QString &baseSql);

// The open-file dialog of the number imports (returns the chosen file, empty when
// cancelled); tests replace it. An empty function restores the real one.
using SmsFileChooser = std::function<QString(QWidget *parent, const QString &filter)>;
SmsFileChooser SetSmsFileChooser(SmsFileChooser chooser);
QString ChooseSmsFile(QWidget *parent, const QString &filter);
