// The smallest Qt Widgets program with a window of the main window's size: what the main
// application's first picture is compared with.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Hello")));
    window.resize(1024, 768);
    window.show();
    return QApplication::exec();
}
