// Start-up: narrowing the window and finding the data file.
#pragma once

class Form1;

class Startup {
public:
    explicit Startup(Form1& form) : f(form) {}
    // The Load of the window: runs once before it is first seen.
    void Form_Load();
    // The first step of Syncro: settles PassMode; true when the catalogue load goes on.
    bool SyncroFirstStep();

private:
    Form1& f;
};
