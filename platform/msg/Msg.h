#pragma once
// Every message box of the program goes through here, with the system's captions and
// icons. This side knows no widgets: the boxes themselves are shown by the presenter the
// program installs at start (platform/widgets/MessageBoxes.h). Tests install a hook that
// records what would have been shown and answers for the user; a box asked for on another
// thread is shown later on the user-interface thread and answered at once with its default
// button. Without a presenter (a program with no windows) every box answers its default.

#include <QList>
#include <QString>

#include <functional>

namespace Msg {

enum class Icon { None, Information, Question, Warning, Critical };
enum class Button { Ok, Yes, No, Cancel };

struct Shown
{
    QString caption;
    QString text;
    Icon icon = Icon::None;
    QList<Button> buttons;
    Button defaultButton = Button::Ok;
};

using Hook = std::function<Button(const Shown &)>;
// Replaces the real boxes (tests); an empty hook restores them. Returns the previous hook.
Hook setHook(Hook hook);

// Shows one box modally on the user-interface thread and returns the button pressed.
using Presenter = std::function<Button(const Shown &)>;
// Installed once at start; returns the previous presenter.
Presenter setPresenter(Presenter presenter);

Button show(const Shown &box);

// The application title: the caption of ShowMessage and of the errors the application's
// filter shows. Kept here and not as Qt's application display name, which window systems
// append to the caption of every window.
void setApplicationTitle(const QString &title);
QString applicationTitle();

// The platform's simple message: the application title as caption, OK.
void ShowMessage(const QString &text);
// Information: caption "系统信息", information icon.
void Info(const QString &text);
// Confirmation: caption "系统提示", Yes and No, question icon, No the default. True on Yes.
bool Confirm(const QString &text);

} // namespace Msg
