#include "core/ui/ImportRun.h"

#include "core/logic/session/Gateway.h"
#include "core/logic/util/RowImport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProgressBar>

void RunRowImport(RowImport &run, const bool &cancelled, QPlainTextEdit *log, QProgressBar *bar)
{
    bar->setRange(0, int(run.total()));
    bar->setValue(0);
    HourGlass hourglass;
    // The log and the screen are brought up to date a few times a second: laying out each
    // line as it comes would cost the import a third of its time.
    QStringList pending;
    auto flush = [&] {
        if (!pending.isEmpty())
            log->appendPlainText(pending.join(u'\n'));
        pending.clear();
    };
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    while (!run.atEnd() && !cancelled) {
        pending << run.next();
        bar->setValue(int(run.done()));
        if (sinceEvents.elapsed() >= 100) {
            flush();
            QCoreApplication::processEvents();
            sinceEvents.restart();
        }
    }
    flush();
}
