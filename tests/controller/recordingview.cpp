/*
 * Writes each call down as one line of text, so a test can compare the whole sequence at once,
 * with the full messages kept beside it.
 */
#include "recordingview.h"

void RecordingView::appendLog(const MsgResult& message)
{
    calls.append(QStringLiteral("appendLog ") + message.message);
    messages.append(message);
}

void RecordingView::refreshGlobalControl()
{
    calls.append(QStringLiteral("refreshGlobalControl"));
}

void RecordingView::updateServiceStates(const QString& progress)
{
    calls.append(QStringLiteral("updateServiceStates ") + progress);
}

void RecordingView::raiseView()
{
    calls.append(QStringLiteral("raiseView"));
}

void RecordingView::activateView()
{
    calls.append(QStringLiteral("activateView"));
}

void RecordingView::showView()
{
    calls.append(QStringLiteral("showView"));
}

ControllerView* RecordingUi::makeView(Controller*)
{
    // The count shows a test whether a view was asked for more than once; the pointer holds just
    // the latest.
    ++viewsMade;
    view = new RecordingView;
    return view;
}

void RecordingUi::showPathError(const QString& title, const QString& text)
{
    pathErrors.append({title, text});
}
