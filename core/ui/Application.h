#pragma once
// The program's application object: its filter shows an error thrown out of an event
// handler and lets the program go on. Only PlatformError and std::exception are caught;
// anything else, and any crash (invalid memory access), still ends the program with its
// report: the only signals handled are the requests to stop (QuitOnTerminate).

#include <QApplication>

#include <functional>

class Application : public QApplication
{
public:
    // Sets up the language of the user interface (UseChineseInterface).
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

private:
    void noteShownWindow(QObject *receiver) const;
    QString m_windowLog;   // $QZORIN_WINDOW_LOG: where each shown window is noted
};

// SIGTERM or SIGINT (the desktop session ending, Ctrl+C in the terminal of scripts/run) ends
// the program as leaving its windows would: every event loop, the open dialogs' included,
// returns and main() goes its normal way out. Nothing half-done is saved by this: a bill is
// saved by one server call that either happened or did not.
void QuitOnTerminate();

// The user interface in Chinese whatever the system's locale: Qt's own texts (the buttons
// of message boxes: 确定, 是, 否) from Qt's Chinese translations, and a Chinese locale for
// the widgets (the calendar's month and day names). Dates and numbers the program writes
// itself never go through a locale. False, with a warning, when the translations are not
// installed; the program then goes on with Qt's English texts.
bool UseChineseInterface();

namespace ExceptionFilter {

// Errors of this kind are a harmless leftover of a grid edit and are dropped silently.
inline const QString DroppedText = QStringLiteral("Dataset not in edit or insert mode");

// Runs `handler`; an error it throws is shown (or dropped) and false returned.
bool guard(const std::function<bool()> &handler);
// Shows one caught error's message, unless it is of the dropped kind.
void show(const QString &message);

} // namespace ExceptionFilter
