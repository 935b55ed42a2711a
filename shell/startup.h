// Start-up: narrowing the window and finding the data file.
#pragma once

class FileMessages;
class Session;
class WindowParts;

class Startup {
public:
    Startup(WindowParts& form, FileMessages& messages, Session& login)
        : f(form), fileMessages(messages), session(login) {}
    // The Load of the window: runs once before it is first seen.
    void Form_Load();
    // The first step of Syncro: settles PassMode; true when the catalogue load goes on.
    bool SyncroFirstStep();

private:
    WindowParts& f;
    FileMessages& fileMessages;
    Session& session;
};
