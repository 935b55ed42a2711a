// The instructions and the disclaimer.
#pragma once

#include <QPointer>
#include <QString>

class WindowParts;
class QTextBrowser;

class Help {
public:
    explicit Help(WindowParts& form) : f(form) {}
    void Istruzioni_Click();
    void Disclaim_Click();

private:
    // The build's help file in the current folder, in any letter case; empty
    // when there is none.
    QString HelpFile() const;
    // Starts a WinHelp viewer on the file; false when none starts.
    bool StartViewer(const QString& helpFile);
    // The program's own guide, in a window of its own beside the main one.
    void ShowGuide();
    WindowParts& f;
    QPointer<QTextBrowser> guide_;
};
