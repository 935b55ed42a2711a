// The baseline of a start-up seen from outside: a Qt window with nothing in
// it, shown as soon as the application is made, titled by its argument.
//   arcavo_bare_window [TITLE]   (default "bare Qt")
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("bare Qt"));
    window.resize(290, 340);
    window.show();
    return app.exec();
}
