// The class catalogue: loading it, choosing a class, listing its records.
#pragma once

class Form1;

class Catalogue {
public:
    explicit Catalogue(Form1& form) : f(form) {}
    // Syncro: the first step (start-up), then the load of the catalogue.
    void Syncro();
    void Cbox1_Click(int index);
    void Qload();
    void listload();

private:
    Form1& f;
};
