#pragma once
// The run of an import window: the rows sent one after another, the progress bar and the log
// brought up to date while it runs, and a cancel (`cancelled`, set by the window's cancel
// button) taking effect between whole rows.

class QPlainTextEdit;
class QProgressBar;
class RowImport;

// Returns when every row has been sent or once `cancelled` is set.
void RunRowImport(RowImport &run, const bool &cancelled, QPlainTextEdit *log, QProgressBar *bar);
